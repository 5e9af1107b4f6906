// The symmetric algorithm table, the name table and the algorithm-identifier queries.
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_engine.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_log.h"
#include "sec_pkey.h"
#include "sec_rand.h"

namespace {

// Answers size, mode, padding, name and validity questions about algorithm identifiers, and
// generates symmetric keys from the same size table. An identifier carries its algorithm id in the
// low 16 bits and a padding number above them, so the symmetric queries test the masked id. The
// size queries first ask isSymmetric, then go through rowOf, which turns the sparse ids into dense
// row numbers. Both tables are constant, so the queries share no changing state. Failures come
// back as 0, null or an error code, and the size queries log them too.
struct AlgRow {
    uint32_t block;
    uint32_t key;
    uint32_t iv;
};

// Sizes are in bytes. Rows are found by position, so inserting one shifts those behind it and the
// offsets in tamsec_algid_to_g_aAlgTable_idx have to change with it. Row 0 supplies zero sizes for
// ids that have no row of their own.
const AlgRow g_aAlgTable[52] = {
    {0, 0, 0},                                                  // 0 unknown
    {1, 16, 0},                                                 // 1 RC4
    {8, 8, 0},   {8, 8, 8},   {8, 8, 8},   {8, 8, 8},           // 2-5 DES ECB, CBC, OFB, CFB
    {16, 16, 0}, {16, 16, 16},                                  // 6, 7 SCB2-128
    {16, 32, 0}, {16, 32, 16},                                  // 8, 9 SCB2-256
    {8, 16, 0},  {8, 16, 8},  {8, 16, 8},  {8, 16, 8},          // 10-13 two-key triple DES
    {8, 24, 0},  {8, 24, 8},  {8, 24, 8},  {8, 24, 8},          // 14-17 three-key triple DES
    {16, 16, 0}, {16, 16, 16}, {16, 16, 16}, {16, 16, 16},      // 18-21 AES-128
    {16, 24, 0}, {16, 24, 16}, {16, 24, 16}, {16, 24, 16},      // 22-25 AES-192
    {16, 32, 0}, {16, 32, 16}, {16, 32, 16}, {16, 32, 16},      // 26-29 AES-256
    {8, 16, 0},  {8, 16, 8},  {8, 16, 8},  {8, 16, 8},          // 30-33 KASUMI
    {8, 16, 0},  {8, 16, 8},  {8, 16, 8},  {8, 16, 8},          // 34-37 RC2 (CIDs 283-286)
    {16, 16, 12}, {16, 24, 12}, {16, 32, 12},                   // 38-40 AES GCM (299-301)
    {16, 16, 16}, {16, 24, 16}, {16, 32, 16},                   // 41-43 AES CTR (302-304)
    {8, 16, 0},  {8, 16, 8},  {8, 16, 8},  {8, 16, 8},          // 44-47 Blowfish ECB, CBC, CFB, OFB (307-310)
    {16, 16, 12}, {16, 24, 12}, {16, 32, 12},                   // 48-50 AES CCM (311-313)
    {0, 0, 0},                                                  // 51 end
};

struct NameRow {
    uint64_t cid;
    const char* name;
};

// The rows are not sorted by cid (296 stands between 39 and 40), so CRYPT_name scans them instead
// of indexing. The bound equals the number of rows and has to grow with a new one.
const NameRow g_aAlgName[90] = {
    {0, ""},
    {1, "RC4"},
    {2, "DES_ECB"},
    {3, "DES_CBC"},
    {4, "DES_OFB"},
    {5, "DES_CFB"},
    {6, "SCB2_128_ECB"},
    {7, "SCB2_128_CBC"},
    {8, "SCB2_256_ECB"},
    {9, "SCB2_256_CBC"},
    {10, "DES_EDE_ECB"},
    {11, "DES_EDE_CBC"},
    {12, "DES_EDE_OFB"},
    {13, "DES_EDE_CFB"},
    {14, "DES_EDE3_ECB"},
    {15, "DES_EDE3_CBC"},
    {16, "DES_EDE3_OFB"},
    {17, "DES_EDE3_CFB"},
    {18, "AES128_ECB"},
    {19, "AES128_CBC"},
    {20, "AES128_OFB"},
    {21, "AES128_CFB"},
    {22, "AES192_ECB"},
    {23, "AES192_CBC"},
    {24, "AES192_OFB"},
    {25, "AES192_CFB"},
    {26, "AES256_ECB"},
    {27, "AES256_CBC"},
    {28, "AES256_OFB"},
    {29, "AES256_CFB"},
    {30, "KASUMI_ECB"},
    {31, "KASUMI_CBC"},
    {32, "KASUMI_OFB"},
    {33, "KASUMI_CFB"},
    {34, "RSA"},
    {35, "DSA"},
    {36, "ECDSA"},
    {38, "DH"},
    {39, "ECDH"},
    {296, "SM2DSA"},
    {40, "MD5"},
    {41, "SHA1"},
    {42, "SHA224"},
    {43, "SHA256"},
    {44, "SHA384"},
    {45, "SHA512"},
    {290, "SM3"},
    {46, "HMAC_MD5"},
    {47, "HMAC_SHA1"},
    {48, "ALGID_HMAC_SHA224"},
    {49, "ALGID_HMAC_SHA256"},
    {50, "ALGID_HMAC_SHA384"},
    {51, "ALGID_HMAC_SHA512"},
    {291, "ALGID_HMAC_SM3"},
    {52, "MD5WITHRSA"},
    {53, "SHA1WITHRSA"},
    {54, "SHA1WITHRSAOLD"},
    {55, "DSA_WITH_SHA1"},
    {56, "DSAWITHSHA1_2"},
    {57, "ECDSA_WITH_SHA1"},
    {58, "ECDSA_WITH_SHA224"},
    {59, "ECDSA_WITH_SHA256"},
    {60, "ECDSA_WITH_SHA384"},
    {61, "ECDSA_WITH_SHA512"},
    {62, "ECDSA192_WITH_SHA256"},
    {63, "ALGID_SHA256WITHRSAENCRYPTION"},
    {64, "ALGID_SHA384WITHRSAENCRYPTION"},
    {65, "ALGID_SHA512WITHRSAENCRYPTION"},
    {292, "SM2DSA_WITH_SM3"},
    {293, "SM2DSA_WITH_SHA1"},
    {294, "SM2DSA_WITH_SHA256"},
    {283, "CID-RC2-ECB"},
    {284, "CID-RC2-CBC"},
    {286, "CID-RC2-CFB"},
    {285, "CID-RC2-OFB"},
    {297, "SM2KEP"},
    {298, "SM2PKEA"},
    {299, "AES128-GCM"},
    {300, "AES192-GCM"},
    {301, "AES256-GCM"},
    {302, "AES128-CTR"},
    {303, "AES192-CTR"},
    {304, "AES256-CTR"},
    {307, "BF_ECB"},
    {308, "BF_CBC"},
    {309, "BF_CFB"},
    {310, "BF_OFB"},
    {311, "AES128-CCM"},
    {312, "AES192-CCM"},
    {313, "AES256-CCM"},
};

// Drops the padding number: 0x1001B becomes 27, the id of AES256_CBC.
uint32_t low16(uint32_t algorithm) {
    return algorithm & 0xFFFF;
}

// Both bounds are inclusive.
bool within(uint32_t v, uint32_t low, uint32_t high) {
    return v >= low && v <= high;
}

// These ranges are the non-zero ids that tamsec_algid_to_g_aAlgTable_idx maps to a row. The two
// must change together: an id accepted here but not mapped there would silently read the zero
// sizes of row 0.
bool isSymmetric(uint32_t algorithm) {
    uint32_t id = low16(algorithm);
    return within(id, 1, 33) || within(id, 283, 286) || within(id, 299, 304) || within(id, 307, 313);
}

// Expects an id already reduced by low16; with padding bits still set no range would match.
bool isAeadOrCounter(uint32_t id) {
    return within(id, 299, 304) || within(id, 311, 313);
}

// The index function yields 0 to 50 for whatever id it gets, so the access stays inside the 52
// rows.
const AlgRow& rowOf(uint32_t algorithm) {
    return g_aAlgTable[tamsec_algid_to_g_aAlgTable_idx(low16(algorithm))];
}

// Leaves out RC4 (1), the SCB2 ids 6 to 9, RC2 and Blowfish. Their rows do hold a key size, which
// CRYPT_genKey uses, but CRYPT_SYM_keyLen refuses them.
bool hasFixedKey(uint32_t id) {
    return within(id, 2, 5) || within(id, 10, 33) || isAeadOrCounter(id);
}

// A macro, so that __FILE__ and __LINE__ name the place that logs.
#define LOG_ERROR(text) SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, text)

// Slot 6 of a block cipher's method table: enc for encryption classes, dec for decryption classes. The call goes
// through the slot's own type; a cast to any other function type would be undefined behaviour.
int callSlot6(void* object, uint8_t* out, const uint8_t* in, uint32_t count) {
    // object must be a live tamsecBlkCiph; the cast cannot check that, and the next line
    // dereferences it.
    auto* cipher = static_cast<tamsecBlkCiph*>(object);
    return cipher->vtbl->encdec(cipher, out, in, count);
}

}  // namespace

extern "C" {

// Closes the gaps between the id ranges: 0 to 33 map to themselves, 283 to 286 become 34 to 37,
// 299 to 304 become 38 to 43, and 307 to 313 become 44 to 50. Other values, such as 305 or an id
// with padding bits, give row 0.
uint32_t tamsec_algid_to_g_aAlgTable_idx(uint32_t cid) {
    if (cid <= 33) {
        return cid;
    }
    if (within(cid, 283, 286)) {
        return cid - 249;
    }
    if (within(cid, 299, 304)) {
        return cid - 261;
    }
    if (within(cid, 307, 313)) {
        return cid - 263;
    }
    return 0;
}

uint32_t CRYPT_SYM_blockSize(uint32_t algorithm) {
    if (!isSymmetric(algorithm)) {
        LOG_ERROR("CRYPT_SYM_blockSize: Invalid Algorithm id");
        return 0;
    }
    return rowOf(algorithm).block;
}

// A result of 0 is ambiguous: ECB ids and RC4 take no IV and return it without a log entry, while
// a refused id returns it after logging.
uint32_t CRYPT_SYM_ivLen(uint32_t algorithm) {
    if (!isSymmetric(algorithm)) {
        LOG_ERROR("CRYPT_SYM_ivLen: Invalid Algorithm id");
        return 0;
    }
    return rowOf(algorithm).iv;
}

uint32_t CRYPT_SYM_keyLen(uint32_t algorithm) {
    if (!isSymmetric(algorithm) || !hasFixedKey(low16(algorithm))) {
        LOG_ERROR("CRYPT_SYM_keyLen: Invalid Algorithm id");
        return 0;
    }
    return rowOf(algorithm).key;
}

// Ids without a case, among them SCB2 (6 to 9), give CRYPT_SYM_MODE_NONE, and nothing is logged.
uint32_t CRYPT_SYM_mode(uint32_t algorithm) {
    uint32_t id = low16(algorithm);
    switch (id) {
        case CID_RC4:
            return CRYPT_SYM_MODE_STREAM;
        case CID_DES_ECB: case CID_DES_EDE_ECB: case CID_DES_EDE3_ECB: case CID_AES128_ECB: case CID_AES192_ECB:
        case CID_AES256_ECB: case CID_KASUMI_ECB: case CID_RC2_ECB: case CID_BF_ECB:
            return CRYPT_SYM_MODE_ECB;
        case CID_DES_CBC: case CID_DES_EDE_CBC: case CID_DES_EDE3_CBC: case CID_AES128_CBC: case CID_AES192_CBC:
        case CID_AES256_CBC: case CID_KASUMI_CBC: case CID_RC2_CBC: case CID_BF_CBC:
            return CRYPT_SYM_MODE_CBC;
        case CID_DES_CFB: case CID_DES_EDE_CFB: case CID_DES_EDE3_CFB: case CID_AES128_CFB: case CID_AES192_CFB:
        case CID_AES256_CFB: case CID_KASUMI_CFB: case CID_RC2_CFB: case CID_BF_CFB:
            return CRYPT_SYM_MODE_CFB;
        case CID_DES_OFB: case CID_DES_EDE_OFB: case CID_DES_EDE3_OFB: case CID_AES128_OFB: case CID_AES192_OFB:
        case CID_AES256_OFB: case CID_KASUMI_OFB: case CID_RC2_OFB: case CID_BF_OFB:
            return CRYPT_SYM_MODE_OFB;
        case CID_AES128_GCM: case CID_AES192_GCM: case CID_AES256_GCM:
            return CRYPT_SYM_MODE_GCM;
        case CID_AES128_CTR: case CID_AES192_CTR: case CID_AES256_CTR:
            return CRYPT_SYM_MODE_CTR;
        case CID_AES128_CCM: case CID_AES192_CCM: case CID_AES256_CCM:
            return CRYPT_SYM_MODE_CCM;
        default:
            return CRYPT_SYM_MODE_NONE;
    }
}

// Padding numbers and error codes share the return value, so a caller has to tell them apart by
// value.
uint32_t CRYPT_SYM_padType(uint32_t algorithm) {
    if (!isSymmetric(algorithm) || isAeadOrCounter(low16(algorithm))) {
        LOG_ERROR("CRYPT_SYM_padType: Invalid Algorithm id");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // The low half cannot reach 0x10000, so this tests the padding number alone: 0x2001B passes
    // and returns 2, 0x3001B is refused.
    if (algorithm >= 0x30000) {
        LOG_ERROR("CRYPT_SYM_padType: UNDEFINED_PADDING");
        return SEC_CRYPT_ERR_UNDEFINED_PADDING_MODE;
    }
    return algorithm >> 16;
}

// Returns 0 for GCM, CTR, CCM and SCB2 ids and 1 for everything else, even id 0. A 1 therefore
// does not prove that the id exists.
uint32_t CRYPT_checkValidalgo(uint32_t algorithm) {
    uint32_t id = low16(algorithm);
    return isAeadOrCounter(id) || within(id, 6, 9) ? 0 : 1;
}

uint32_t CRYPT_isValidAlgId(uint32_t algorithm, uint32_t kind) {
    uint32_t id = low16(algorithm);
    switch (kind) {
        case CRYPT_ALG_KIND_ANY:
            // The first range ignores the upper half, the others compare the whole value: 0x1001B
            // passes through id 27, but 283 with padding bits matches nothing here.
            return within(id, 1, 65) || within(algorithm, 276, 279) || within(algorithm, 283, 286) ||
                           within(algorithm, 290, 298)
                       ? 1
                       : 0;
        case CRYPT_ALG_KIND_SYM:
            return isSymmetric(algorithm) ? 1 : 0;
        case CRYPT_ALG_KIND_PKEY:
            return within(id, 34, 39) || algorithm == CID_SM2DSA ? 1 : 0;
        case CRYPT_ALG_KIND_DIGEST:
            // Plain digests are recognised by a non-zero block size from the hash module; the HMAC
            // ids are listed by number.
            return CRYPT_MD_blockSize(algorithm) != 0 || algorithm == CID_HMAC_SM3 || within(id, 46, 51) ? 1 : 0;
        case CRYPT_ALG_KIND_SIGN:
            return CRYPT_getHashFromSignId(algorithm) != 0 ? 1 : 0;
        default:
            return 0;
    }
}

// Returns a pointer to constant storage that the caller must not free, or null for an id without a
// row, such as 37. Padding bits are ignored.
const char* CRYPT_name(uint32_t algorithm) {
    uint32_t id = low16(algorithm);
    for (const NameRow& row : g_aAlgName) {
        if (row.cid == id) {
            return row.name;
        }
    }
    return nullptr;
}

// Writes as many bytes as the row's key size, for example 32 for id 27, and has no way to check
// the buffer; CRYPT_genKey_sf takes the length. The library is initialised before random bytes are
// drawn.
uint32_t CRYPT_genKey(uint32_t algorithm, uint8_t* key) {
    CRYPT_libraryInit();
    if (!isSymmetric(algorithm)) {
        LOG_ERROR("CRYPT_genKey: Invalid Algorithm id");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return CRYPT_random(key, rowOf(algorithm).key);
}

uint32_t CRYPT_genKey_sf(uint32_t algorithm, uint8_t* key, uint32_t keyLength) {
    // An id that is not symmetric skips the length test, so that CRYPT_genKey reports it as an
    // invalid algorithm. For id 27 a length of 24 is refused, and with 64 just the first 32 bytes
    // are filled.
    if (isSymmetric(algorithm) && keyLength < rowOf(algorithm).key) {
        LOG_ERROR("CRYPT_genKey: Small key buffer length");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_genKey(algorithm, key);
}

// Runs the same code as tamsecBlkCiphDec_crypt; the direction comes from the method table of
// object, not from the function called.
int tamsecBlkCiphEnc_crypt(void* object, uint8_t* out, const uint8_t* in, uint32_t count) {
    return callSlot6(object, out, in, count);
}

int tamsecBlkCiphDec_crypt(void* object, uint8_t* out, const uint8_t* in, uint32_t count) {
    return callSlot6(object, out, in, count);
}

}  // extern "C"
