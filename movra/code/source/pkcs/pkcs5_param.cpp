// Parameter records of the password-based algorithms: PBEParameter, PBKDF2-params and PBES2-params, their item
// templates, construction with random salts, IVs and iteration counts, accessors and copies.
#include <cstddef>
#include <cstring>

#include "pkcs_internal.h"
#include "sec_cid.h"
#include "sec_hmac.h"
#include "sec_log.h"
#include "sec_pkcs5.h"
#include "sec_pki_error.h"
#include "sec_rand.h"
#include "sec_algtable.h"

namespace {

// Builds the parameter records that go with password-based encryption and MACs, then reads,
// encodes, copies and releases them. PKCS5_setPBES2Param checks its arguments and calls fillPbes2,
// which grows a tree from the KDF identifier down to salt, count, key length and PRF, then adds
// the scheme and, for a cipher, a random IV. PKCS5_genPBES2Param feeds it the salt and count of a
// throwaway PBES1 record. Encoding, decoding, copying and release are driven by the item tables,
// so struct, template and item must change together. Getters that return pointers lend parts of
// the record, not copies.
SEC_AsnNull g_nullParameter = 0;

// The DEFAULT of PBKDF2's prf: hmacWithSHA1 with NULL parameters. Read-only after the library loads.
SEC_ALG_IDENTIFIER_S makeDefaultPrf() {
    // Starts zeroed, so if the lookup finds no OID the default keeps an empty one and still
    // carries its NULL parameters.
    SEC_ALG_IDENTIFIER_S id{};
    const SEC_AsnOid_S* oid = SEC_getOID(CID_HMAC_SHA1);
    if (oid != nullptr) {
        // The bytes are borrowed from the OID table, not copied, so this identifier must not reach
        // a routine that frees its contents. setAlgOid makes the owned kind.
        id.algorithm.uiLength = oid->uiLength;
        id.algorithm.pucData = const_cast<uint8_t*>(oid->pucData);
    }
    id.parameters = &g_nullParameter;
    return id;
}
const SEC_ALG_IDENTIFIER_S g_defaultPrf = makeDefaultPrf();

}  // namespace

extern "C" {

// Rows stand in encoding order, salt before count. Both fields are embedded in the struct, so
// neither row carries ASN_POINTER.
const ASN_TEMPL_S PKCS5_PBES1PARAM_S_templ[2] = {
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(PKCS5_PBES1PARAM_S, salt), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS5_PBES1PARAM_S, iterationCount), 0, nullptr},
};
// Both rows give the same offset because the alternatives share one slot; choiceId tells which
// pointer type is in it. Read the slot only after testing choiceId.
const ASN_TEMPL_S PKCS5_PBKDF2SALT_S_templ[2] = {
    {&stAsnItemOct, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS5_PBKDF2SALT_S, a), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS5_PBKDF2SALT_S, a), 0, nullptr},
};
// The last two fields may be missing from an encoding. An absent keyLength leaves a null pointer,
// which readers must test for, while prf has g_defaultPrf to fall back on.
const ASN_TEMPL_S PKCS5_PBKDF2PARAM_S_templ[4] = {
    {&PKCS5_PBKDF2SALT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS5_PBKDF2PARAM_S, salt), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS5_PBKDF2PARAM_S, iterationCount), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS5_PBKDF2PARAM_S, keyLength), 0,
     nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_DEFAULT, offsetof(PKCS5_PBKDF2PARAM_S, prf), 0,
     &g_defaultPrf},
};
const ASN_TEMPL_S PKCS5_PBES2PARAM_S_templ[2] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS5_PBES2PARAM_S, keyDerivationFunc), 0,
     nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS5_PBES2PARAM_S, encryptionScheme), 0,
     nullptr},
};

// The number before sizeof equals the row count of the template, here and in the three items
// below. A row added to a template needs that number raised as well.
const ASN_ITEM_S PKCS5_PBES1PARAM_S_item = {PKCS5_PBES1PARAM_S_templ, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                            sizeof(PKCS5_PBES1PARAM_S)};
// This one uses the CHOICE functions instead of the SEQUENCE ones: one of the two rows is present,
// not both in turn.
const ASN_ITEM_S PKCS5_PBKDF2SALT_S_item = {PKCS5_PBKDF2SALT_S_templ, &g_stAsnFuncChoice, 0, 0x20, 0, 2,
                                            sizeof(PKCS5_PBKDF2SALT_S)};
const ASN_ITEM_S PKCS5_PBKDF2PARAM_S_item = {PKCS5_PBKDF2PARAM_S_templ, &g_stAsnFuncSeq, 0, 0x20, 16, 4,
                                             sizeof(PKCS5_PBKDF2PARAM_S)};
const ASN_ITEM_S PKCS5_PBES2PARAM_S_item = {PKCS5_PBES2PARAM_S_templ, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                            sizeof(PKCS5_PBES2PARAM_S)};

// Offset 0 with ASN_POINTER describes a slot that itself holds the pointer to a record, the shape
// of an identifier's parameters field, rather than a field inside the record.
const ASN_TEMPL_S PKCS5_PBKDF2PARAM_any_templ = {&PKCS5_PBKDF2PARAM_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0,
                                                 nullptr};
const ASN_TEMPL_S PKCS5_PBES2PARAM_any_templ = {&PKCS5_PBES2PARAM_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0,
                                                nullptr};
const ASN_TEMPL_S PKCS5_PBES1PARAM_any_templ = {&PKCS5_PBES1PARAM_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0,
                                                nullptr};

}  // extern "C"

// With 8-byte pointers the 4-byte position is followed by 4 bytes of padding, which gives 8. A
// target with 4-byte pointers would put the value at 4 and stop the build here.
static_assert(offsetof(PKCS5_PBKDF2SALT_S, a) == 8, "a CHOICE's value follows its 32-bit position");

namespace {

using namespace movra_pkcs;

// prfLength doubles as the support test: an algorithm without a PRF output length is not a PRF.
bool isPrf(uint32_t cid) {
    return prfLength(cid) != 0;
}

// Must stay in step with isPbes2Cipher in pkcs5_pbe.cpp. A cipher added only here would give
// records that the encryption code refuses.
bool isCipherScheme(uint32_t cid) {
    return cid == CID_DES_CBC || cid == CID_DES_EDE3_CBC || cid == CID_AES128_CBC || cid == CID_AES192_CBC ||
           cid == CID_AES256_CBC;
}

// No constructor runs and nothing is cleared here, so a field the caller leaves unset, such as the
// PRF's parameters in fillPbes2, holds whatever ASN_Malloc delivered. Use it for plain structs
// only.
template <typename T>
T* newRecord() {
    return static_cast<T*>(ASN_Malloc(sizeof(T)));
}

// Sets an AlgorithmIdentifier's OID to a copy of the CID's OID: 0, 0x73010024 for no OID, 0x7301000E when the
// copy fails.
uint32_t setAlgOid(SEC_ALG_IDENTIFIER_S* id, uint32_t cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr || oid->uiLength == 0 || oid->pucData == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return SEC_ERR_INVALID_CID;
    }
    // The copy gives the identifier its own OID bytes, so releasing the record leaves the shared
    // table alone.
    if (SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&id->algorithm), oid) != 0) {
        MOVRA_REPORT(SEC_ERR_DATA_COPY_FAILED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    return 0;
}

// Copies bytes into an empty octets value; false (allocation error pushed) when memory runs out.
bool setOcts(SEC_AsnOcts_S* value, const uint8_t* bytes, uint32_t length) {
    // The spare byte keeps the request above zero even for length 0; uiLength does not count it.
    auto* block = static_cast<uint8_t*>(ASN_Malloc(length + 1));
    if (block == nullptr) {
        return false;
    }
    // The value is touched only after the allocation has succeeded, so a failure leaves it as it
    // was. An earlier buffer in it is not released, hence the need for an empty value.
    std::memcpy(block, bytes, length);
    value->pucData = block;
    value->uiLength = length;
    return true;
}

// Fills an empty record from checked arguments. On failure it frees nothing and returns the code;
// each block is hung on the record as soon as it exists, so PKCS5_setPBES2Param can release the
// whole tree from the top.
uint32_t fillPbes2(const uint8_t* salt, uint32_t saltLength, int32_t iterations, int32_t keyLength, uint32_t prf,
                   uint32_t scheme, PKCS5_PBES2PARAM_S* param) {
    auto* kdf = newRecord<SEC_ALG_IDENTIFIER_S>();
    if (kdf == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    param->keyDerivationFunc = kdf;
    // The OID goes in first: the release of a half-built record finds the parameters' type by it.
    uint32_t r = setAlgOid(kdf, CID_PBKDF2);
    if (r != 0) {
        return r;
    }
    auto* kdfParams = newRecord<PKCS5_PBKDF2PARAM_S>();
    if (kdfParams == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // Attached before its own fields are filled, so an early return below cannot lose it.
    kdf->parameters = kdfParams;
    kdfParams->salt = newRecord<PKCS5_PBKDF2SALT_S>();
    kdfParams->keyLength = newRecord<SEC_AsnInt>();
    kdfParams->prf = newRecord<SEC_ALG_IDENTIFIER_S>();
    // One test covers the three allocations, since those that succeeded already belong to the
    // record and go with it.
    if (kdfParams->salt == nullptr || kdfParams->keyLength == nullptr || kdfParams->prf == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // choiceId and the pointer must agree, because the codec and the release pick the type of the
    // slot by choiceId.
    kdfParams->salt->choiceId = PKCS5_PBKDF2SALT_SPECIFIED;
    kdfParams->salt->a.specified = newRecord<SEC_AsnOcts_S>();
    if (kdfParams->salt->a.specified == nullptr || !setOcts(kdfParams->salt->a.specified, salt, saltLength)) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // A count of zero or less asks for the default, the same reading that the encryption and MAC
    // code apply to a stored count.
    kdfParams->iterationCount = iterations <= 0 ? kDefaultIterations : iterations;
    // A cipher dictates the key length and the caller's keyLength is ignored: AES-256-CBC records
    // 32 even if 16 was passed. For an HMAC scheme the caller's value counts, and 0 means the
    // PRF's output length, so HMAC-SHA256 also gives 32.
    if (isCipherScheme(scheme)) {
        *kdfParams->keyLength = static_cast<SEC_AsnInt>(CRYPT_SYM_keyLen(scheme));
    } else {
        *kdfParams->keyLength = keyLength != 0 ? keyLength : static_cast<SEC_AsnInt>(prfLength(prf));
    }
    r = setAlgOid(kdfParams->prf, prf);
    if (r != 0) {
        return r;
    }
    param->encryptionScheme = newRecord<SEC_ALG_IDENTIFIER_S>();
    if (param->encryptionScheme == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    r = setAlgOid(param->encryptionScheme, scheme);
    // An HMAC scheme is complete at this point, with r at 0 and no IV. Only ciphers go on to the
    // part below.
    if (r != 0 || !isCipherScheme(scheme)) {
        return r;
    }
    // The IV is the scheme's parameters field, as octets of exactly the cipher's IV length.
    // readPbes2 refuses any other length.
    const uint32_t ivLength = CRYPT_SYM_ivLen(scheme);
    auto* iv = newRecord<SEC_AsnOcts_S>();
    if (iv == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    param->encryptionScheme->parameters = iv;
    iv->pucData = static_cast<uint8_t*>(ASN_Malloc(ivLength + 1));
    if (iv->pucData == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    iv->uiLength = ivLength;
    r = CRYPT_random(iv->pucData, ivLength);
    if (r != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "PKCS5_createInitVector:CRYPT_random failed and its corresponding return value is %d",
                static_cast<int>(r));
        MOVRA_REPORT(SEC_ERR_RANDOM_GENERATION_FAILED);
        return SEC_ERR_RANDOM_GENERATION_FAILED;
    }
    return 0;
}

// The shared way into the KDF parameters for the getters. A null record, a missing KDF identifier
// and missing parameters all come back as null, so callers need one test.
const PKCS5_PBKDF2PARAM_S* kdfParamsOf(const PKCS5_PBES2PARAM_S* param) {
    if (param == nullptr || param->keyDerivationFunc == nullptr) {
        return nullptr;
    }
    return static_cast<const PKCS5_PBKDF2PARAM_S*>(param->keyDerivationFunc->parameters);
}

}  // namespace

extern "C" {

// ---- PBES1 ---------------------------------------------------------------------------------------------------

PKCS5_PBES1PARAM_S* PKCS5_genPBES1Param(void) {
    // Makes a record with a random 8-byte salt and a random count, or returns null. The caller
    // releases it with PKCS5_freePBES1Param.
    auto* param = newRecord<PKCS5_PBES1PARAM_S>();
    if (param == nullptr) {
        return nullptr;
    }
    param->salt.pucData = static_cast<uint8_t*>(ASN_Malloc(9));
    if (param->salt.pucData == nullptr) {
        // Only the outer block exists yet, so the full release routine is not needed.
        ASN_Free(param);
        return nullptr;
    }
    uint32_t error = 0;
    uint32_t r = SEC_Rand_ex(2024, &error);
    if (error != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "PKCS5_genPBES1Param:SEC_Rand_ex failed and corresponding reason is %d", static_cast<int>(error));
    } else {
        // The count falls between 1000 and 2023: r = 1023 gives 2023, and r = 1024 wraps back to
        // 1000.
        param->iterationCount = static_cast<SEC_AsnInt>(r % 1024 + 1000);
        error = CRYPT_random(param->salt.pucData, 8);
        if (error != 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "PKCS5_genPBES1Param:CRYPT_random failed and its corresponding return value is %d",
                    static_cast<int>(error));
        }
    }
    // Set before the error test because PKCS5_freePBES1Param wipes uiLength bytes; with the length
    // still unset the wipe would not match the buffer.
    param->salt.uiLength = 8;
    if (error != 0) {
        MOVRA_REPORT(SEC_ERR_RANDOM_GENERATION_FAILED);
        PKCS5_freePBES1Param(param);
        return nullptr;
    }
    return param;
}

// Copies the salt into a record whose salt is still empty. The count is stored as given, even zero
// or negative; runPbes1Family turns such a count into the default when it reads the record.
uint32_t PKCS5_setPBES1Param(const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                             PKCS5_PBES1PARAM_S* param) {
    if (salt == nullptr || param == nullptr || saltLength == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (!setOcts(&param->salt, salt, saltLength)) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    param->iterationCount = iterations;
    return 0;
}

// Lends the embedded salt; the record still owns it, so the caller must not free it.
SEC_AsnOcts_S* PKCS5_getSaltFromPBES1Param(PKCS5_PBES1PARAM_S* param) {
    return param == nullptr ? nullptr : &param->salt;
}

// A return of -1 marks a null record, but a stored count of -1 looks the same, so only the
// reported error tells them apart.
int32_t PKCS5_getIterFromPBES1Param(const PKCS5_PBES1PARAM_S* param) {
    if (param == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return -1;
    }
    return param->iterationCount;
}

void PKCS5_freePBES1Param(PKCS5_PBES1PARAM_S* param) {
    if (param == nullptr) {
        return;
    }
    // The wipe has to come before AllFree, which gives the buffer up. The null test covers a
    // record without a salt.
    if (param->salt.pucData != nullptr) {
        tamsec_cleanseData(param->salt.pucData, param->salt.uiLength);
    }
    // AllFree with these arguments releases what the record holds, and the record's own block goes
    // separately.
    AllFree(param, &PKCS5_PBES1PARAM_S_item, 0);
    tamsec_free(param);
}

// ---- PBES2 ---------------------------------------------------------------------------------------------------

uint32_t PKCS5_setPBES2Param(const uint8_t* salt, uint32_t saltLength, int32_t iterations, int32_t keyLength,
                             uint32_t prf, uint32_t scheme, PKCS5_PBES2PARAM_S* param) {
    // The scheme may be a cipher, for encryption, or an HMAC, for a password-based MAC. The
    // record's old contents are overwritten without being released, so pass one that owns nothing.
    if (!isPrf(prf) || !(isCipherScheme(scheme) || isPrf(scheme)) || salt == nullptr || param == nullptr ||
        saltLength == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    *param = PKCS5_PBES2PARAM_S{};
    uint32_t r = fillPbes2(salt, saltLength, iterations, keyLength, prf, scheme, param);
    if (r != 0) {
        // Releases the half-built tree; the reset that follows clears the stale pointers, so a
        // later release by the caller finds an empty record.
        AllFree(param, &PKCS5_PBES2PARAM_S_item, 0);
        *param = PKCS5_PBES2PARAM_S{};
    }
    return r;
}

// Key length 0 is passed on, so a cipher sets its own and an HMAC scheme takes the PRF's output
// length. Null stands for any failure.
PKCS5_PBES2PARAM_S* PKCS5_genPBES2Param(uint32_t prf, uint32_t scheme) {
    auto* param = newRecord<PKCS5_PBES2PARAM_S>();
    if (param == nullptr) {
        return nullptr;
    }
    PKCS5_PBES1PARAM_S* seed = PKCS5_genPBES1Param();
    uint32_t r = seed == nullptr ? SEC_ERR_RANDOM_GENERATION_FAILED
                                 : PKCS5_setPBES2Param(seed->salt.pucData, seed->salt.uiLength,
                                                       seed->iterationCount, 0, prf, scheme, param);
    // setOcts has copied the salt by now, so the seed can go on success and failure alike. A null
    // seed is accepted.
    PKCS5_freePBES1Param(seed);
    if (r != 0) {
        // A failed set leaves the record empty, so in effect only its own block remains to be
        // released.
        PKCS5_freePBES2Param(param);
        return nullptr;
    }
    return param;
}

void PKCS5_freePBES2Param(PKCS5_PBES2PARAM_S* param) {
    if (param != nullptr) {
        AllFree(param, &PKCS5_PBES2PARAM_S_item, 0);
        tamsec_free(param);
    }
}

SEC_AsnOcts_S* PKCS5_getSaltFromPBES2Param(const PKCS5_PBES2PARAM_S* param) {
    const PKCS5_PBKDF2PARAM_S* kdf = kdfParamsOf(param);
    // The other alternative of the CHOICE holds an algorithm identifier, so the pointer may be
    // read as octets only when choiceId says so.
    if (kdf == nullptr || kdf->salt == nullptr || kdf->salt->choiceId != PKCS5_PBKDF2SALT_SPECIFIED) {
        return nullptr;
    }
    return kdf->salt->a.specified;
}

int32_t PKCS5_getIterFromPBES2Param(const PKCS5_PBES2PARAM_S* param) {
    const PKCS5_PBKDF2PARAM_S* kdf = kdfParamsOf(param);
    if (kdf == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return -1;
    }
    return kdf->iterationCount;
}

// Returns -1 in two cases: without KDF parameters, which is reported, and without a recorded key
// length, which is legal and not reported.
int32_t PKCS5_getDKLenFromPBES2Param(const PKCS5_PBES2PARAM_S* param) {
    const PKCS5_PBKDF2PARAM_S* kdf = kdfParamsOf(param);
    if (kdf == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return -1;
    }
    return kdf->keyLength == nullptr ? -1 : *kdf->keyLength;
}

// Gives the MAC key length through length and returns 0, or -1 without reporting. A recorded
// length wins and must be at least 1; otherwise the output length of the caller's prf is used, for
// example 20 for HMAC-SHA1. The record's own PRF is not consulted.
int32_t PKCS5_getMacDKLenFromPBES2Param(const PKCS5_PBES2PARAM_S* param, uint32_t prf, int32_t* length) {
    const PKCS5_PBKDF2PARAM_S* kdf = kdfParamsOf(param);
    if (kdf == nullptr || length == nullptr) {
        return -1;
    }
    if (kdf->keyLength != nullptr) {
        if (*kdf->keyLength < 1) {
            return -1;
        }
        *length = *kdf->keyLength;
        return 0;
    }
    const uint32_t size = prfLength(prf);
    if (size == 0) {
        return -1;
    }
    *length = static_cast<int32_t>(size);
    return 0;
}

// The parameters are octets only under a cipher scheme, so look at the scheme before using the
// result. fillPbes2 sets no IV for an HMAC scheme.
SEC_AsnOcts_S* PKCS5_getIVFromPBES2Param(const PKCS5_PBES2PARAM_S* param) {
    if (param == nullptr || param->encryptionScheme == nullptr) {
        return nullptr;
    }
    return static_cast<SEC_AsnOcts_S*>(param->encryptionScheme->parameters);
}

SEC_ALG_IDENTIFIER_S* PKCS5_getAlgSchemeOidFromPBES2Param(const PKCS5_PBES2PARAM_S* param) {
    return param == nullptr ? nullptr : param->encryptionScheme;
}

// Null when the prf field is absent; the HMAC-SHA1 default is not put in its place.
SEC_AsnOid_S* PKCS5_getPRFOidFromPBES2Param(const PKCS5_PBES2PARAM_S* param) {
    const PKCS5_PBKDF2PARAM_S* kdf = kdfParamsOf(param);
    if (kdf == nullptr || kdf->prf == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<SEC_AsnOid_S*>(&kdf->prf->algorithm);
}

// ---- Codec and copies ----------------------------------------------------------------------------------------

uint8_t* PKCS5_EncodePBES1PARAM(PKCS5_PBES1PARAM_S* param, uint32_t* length) {
    // The codec works on untyped memory and learns the layout from the item alone. Item and
    // pointer type must match, and the compiler does not check it.
    return AllEncode(param, length, &PKCS5_PBES1PARAM_S_item, 0);
}

uint8_t* PKCS5_EncodePBES2PARAM(PKCS5_PBES2PARAM_S* param, uint32_t* length) {
    return AllEncode(param, length, &PKCS5_PBES2PARAM_S_item, 0);
}

uint8_t* PKCS5_EncodePBKDF2PARAM(PKCS5_PBKDF2PARAM_S* param, uint32_t* length) {
    return AllEncode(param, length, &PKCS5_PBKDF2PARAM_S_item, 0);
}

PKCS5_PBES1PARAM_S* PKCS5_DecodePBES1PARAM(const uint8_t* input, uint32_t length, uint32_t* used) {
    return static_cast<PKCS5_PBES1PARAM_S*>(AllDecode(input, length, used, &PKCS5_PBES1PARAM_S_item, 0));
}

// Counts, lengths and algorithms are not judged here. The encryption and MAC code checks them when
// it reads the record.
PKCS5_PBES2PARAM_S* PKCS5_DecodePBES2PARAM(const uint8_t* input, uint32_t length, uint32_t* used) {
    return static_cast<PKCS5_PBES2PARAM_S*>(AllDecode(input, length, used, &PKCS5_PBES2PARAM_S_item, 0));
}

PKCS5_PBKDF2PARAM_S* PKCS5_DecodePBKDF2PARAM(const uint8_t* input, uint32_t length, uint32_t* used) {
    return static_cast<PKCS5_PBKDF2PARAM_S*>(AllDecode(input, length, used, &PKCS5_PBKDF2PARAM_S_item, 0));
}

PKCS5_PBES1PARAM_S* PKCS5_dupPBES1Param(PKCS5_PBES1PARAM_S* param) {
    return static_cast<PKCS5_PBES1PARAM_S*>(AllDup(param, &PKCS5_PBES1PARAM_S_item, 0));
}

// Takes the CHOICE item, so choiceId decides which alternative is followed in the copy.
PKCS5_PBKDF2SALT_S* PKCS5_dupPBKDF2_Salt(PKCS5_PBKDF2SALT_S* salt) {
    return static_cast<PKCS5_PBKDF2SALT_S*>(AllDup(salt, &PKCS5_PBKDF2SALT_S_item, 0));
}

PKCS5_PBKDF2PARAM_S* PKCS5_dupPBKDF2Param(PKCS5_PBKDF2PARAM_S* param) {
    return static_cast<PKCS5_PBKDF2PARAM_S*>(AllDup(param, &PKCS5_PBKDF2PARAM_S_item, 0));
}

PKCS5_PBES2PARAM_S* PKCS5_dupPBES2Param(PKCS5_PBES2PARAM_S* param) {
    return static_cast<PKCS5_PBES2PARAM_S*>(AllDup(param, &PKCS5_PBES2PARAM_S_item, 0));
}

SEC_ALG_IDENTIFIER_S* PKCS5_dupAlgorithmIdentifier(SEC_ALG_IDENTIFIER_S* algId) {
    return static_cast<SEC_ALG_IDENTIFIER_S*>(AllDup(algId, &SEC_ALG_IDENTIFIER_S_item, 0));
}

}  // extern "C"
