// PKCS#8 private keys: PrivateKeyInfo and EncryptedPrivateKeyInfo, conversion from and to key objects, and their
// password-based encryption. Plaintext key material lives in wiped buffers only.
#include <cstddef>
#include <cstring>

#include "pkcs_internal.h"
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_key_enc.h"
#include "sec_name.h"
#include "sec_pkcs5.h"
#include "sec_pkcs8.h"
#include "sec_pki_error.h"

namespace {

using namespace movra_pkcs;

// Rows run in the order the fields take in the encoded SEQUENCE, and each ties one ASN.1 element
// to a struct offset. The algorithm identifier and the attributes are held by pointer, while the
// version and the key octets sit inside the struct. The attributes carry implicit tag 0 and may be
// absent. Encode, decode, duplicate and free all walk this table, so a changed struct field must
// be matched here.
const ASN_TEMPL_S kPrivKeyTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(PKCS8_PRIVKEY_S, version), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS8_PRIVKEY_S, privateKeyAlgorithm), 0,
     nullptr},
    {&stAsnSafeItemOct, 0, ASN_UNTAGGED, 0, offsetof(PKCS8_PRIVKEY_S, privateKey), 0, nullptr},
    {&g_attrSetItem, 0, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(PKCS8_PRIVKEY_S, attributes), 0, nullptr},
};
// The ciphertext uses the plain octet string item, unlike the private key octets above, which go
// through stAsnSafeItemOct.
const ASN_TEMPL_S kEncryptedTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER,
     offsetof(PKCS8_ENCRYPTED_PRIVKEY_S, encryptionAlgorithm), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(PKCS8_ENCRYPTED_PRIVKEY_S, encryptedData), 0, nullptr},
};

// Both kinds follow the same parameter rules when a record is created and when a key is extracted.
bool isEcKind(uint32_t cid) {
    return cid == CID_ECKEY || cid == CID_ECKEY_WAPI;
}

// The DER INTEGER of a non-negative big number (a leading 00 where the top bit is set).
uint8_t* encodeUnsignedInteger(const SEC_BIGINT_S& value, uint32_t* length) {
    uint32_t start = 0;
    // Stops one byte short of the end, so an all-zero value keeps a single 00: the bytes 00 00
    // become 02 01 00.
    while (start + 1 < value.uiLength && value.aVal[start] == 0) {
        ++start;
    }
    const uint32_t count = value.uiLength == 0 ? 1 : value.uiLength - start;
    // A set top bit would make the INTEGER negative, so a 00 goes in front: the single byte 80 is
    // written as 02 02 00 80.
    const bool pad = value.uiLength != 0 && (value.aVal[start] & 0x80) != 0;
    const uint32_t content = count + (pad ? 1 : 0);
    // The longest length form written below has two length octets, which can state at most 65535
    // content bytes.
    if (content > 0xFFFF) {
        return nullptr;
    }
    // Tag plus length octets: 127 content bytes need a 2-byte header, 128 need 3 and 256 need 4. A
    // 128-byte value with its top bit set has 129 content bytes, so it starts 02 81 81 00 and
    // takes 132 bytes in all.
    const uint32_t header = content < 0x80 ? 2 : content < 0x100 ? 3 : 4;
    uint8_t* out = nullptr;
    if (tamsec_malloc(reinterpret_cast<void**>(&out), header + content) != 0) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    uint32_t at = 0;
    out[at++] = 0x02;
    if (header == 2) {
        out[at++] = static_cast<uint8_t>(content);
    } else if (header == 3) {
        out[at++] = 0x81;
        out[at++] = static_cast<uint8_t>(content);
    } else {
        out[at++] = 0x82;
        out[at++] = static_cast<uint8_t>(content >> 8);
        out[at++] = static_cast<uint8_t>(content);
    }
    if (pad) {
        out[at++] = 0;
    }
    if (value.uiLength != 0) {
        std::memcpy(out + at, value.aVal + start, count);
    }
    *length = header + content;
    return out;
}

// x of a DSA PrivateKeyInfo: the content of the INTEGER the octets hold (leading zeros dropped), or the octets
// themselves when they are no INTEGER.
void readDsaPrivate(const SEC_AsnOcts_S& octets, SEC_BIGINT_S* x) {
    // The whole octet string is the default result; content and length move only if every test for
    // a wrapped INTEGER passes.
    const uint8_t* p = octets.pucData;
    const uint32_t n = octets.uiLength;
    const uint8_t* content = p;
    uint32_t length = n;
    // Three bytes is the smallest INTEGER with content, and the check also makes p[1] and p[2]
    // readable.
    if (n >= 3 && p[0] == 0x02) {
        uint32_t header = 0;
        uint32_t declared = 0;
        if (p[1] < 0x80) {
            header = 2;
            declared = p[1];
        } else if (p[1] == 0x81 && n >= 3) {
            header = 3;
            declared = p[2];
        } else if (p[1] == 0x82 && n >= 4) {
            header = 4;
            declared = (static_cast<uint32_t>(p[2]) << 8) | p[3];
        }
        // The INTEGER must fill the octets exactly and must not be negative. The order matters: a
        // non-zero declared length that adds up to n proves p[header] is in range before it is
        // read. For 02 02 00 80, header 2 plus declared 2 equals 4 and p[2] is 00, so the content
        // is 00 80, which the loop below trims to 80.
        if (header != 0 && declared != 0 && header + declared == n && (p[header] & 0x80) == 0) {
            content = p + header;
            length = declared;
        }
    }
    while (length > 1 && content[0] == 0) {
        ++content;
        --length;
    }
    x->uiLength = length;
    // The length can only have shrunk since extractDsa held it to SEC_BIGINT_MAX_LEN; that earlier
    // check is what bounds this copy.
    std::memcpy(x->aVal, content, length);
}

// Builds a DSA key from the domain parameters in the algorithm identifier and x in the octets.
// Parameters are mandatory here, and the octet length must be from 1 to SEC_BIGINT_MAX_LEN because
// readDsaPrivate does not check it again.
SEC_PKEY_S* extractDsa(const PKCS8_PRIVKEY_S* info) {
    const auto* params = static_cast<const DSA_PARA_S*>(info->privateKeyAlgorithm->parameters);
    if (params == nullptr || info->privateKey.pucData == nullptr || info->privateKey.uiLength == 0 ||
        info->privateKey.uiLength > SEC_BIGINT_MAX_LEN) {
        return nullptr;
    }
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* block = nullptr;
    if (key == nullptr || tamsec_malloc(&block, sizeof(SEC_DSA_KEY_S)) != 0) {
        CRYPT_PKEY_free(key);
        sec_pki_movra_error_push();
        return nullptr;
    }
    auto* record = static_cast<SEC_DSA_KEY_S*>(block);
    key->ulAlgId = CID_DSA;
    // The record is attached to the key at once, which is why the failure path below frees only
    // the key.
    key->pKey = record;
    record->ulKeyType = SEC_PKEY_PRIVATE;
    readDsaPrivate(info->privateKey, &record->x);
    // The key gets its own copy of the parameters, so it does not depend on the lifetime of info.
    record->pPara = SEC_dupDSAPara(params);
    if (record->pPara == nullptr) {
        CRYPT_PKEY_free(key);
        return nullptr;
    }
    return key;
}

}  // namespace

namespace movra_pkcs {

// Describes one element of the attribute set, held by pointer. kPrivKeyTempl refers to the set
// item that is built on it.
const ASN_TEMPL_S g_attrElement = {&SEC_ATTR_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S g_attrSetItem = {&g_attrElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};

}  // namespace movra_pkcs

extern "C" {

// The 4 is the number of rows in kPrivKeyTempl, as the 2 in the next item is for kEncryptedTempl;
// adding or removing a row means changing the count too.
const ASN_ITEM_S PKCS8_PRIVKEY_S_item = {kPrivKeyTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(PKCS8_PRIVKEY_S)};
const ASN_ITEM_S PKCS8_ENCRYPTED_PRIVKEY_S_item = {kEncryptedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                   sizeof(PKCS8_ENCRYPTED_PRIVKEY_S)};

// Mode 0 stores a DSA private value as a DER INTEGER.
PKCS8_PRIVKEY_S* PKCS8_createPrivKey(int32_t version, const SEC_PKEY_S* key) {
    return PKCS8_createPrivKey_Ex(version, key, 0);
}

// Builds a record that the caller releases with PKCS8_freePrivKey. Only version 0 is accepted.
// dsaMode matters for DSA keys alone: 0 wraps x as an INTEGER, and any other value leaves the
// encoding to SEC_encodePrivKey, as for all other key types.
PKCS8_PRIVKEY_S* PKCS8_createPrivKey_Ex(int32_t version, const SEC_PKEY_S* key, uint32_t dsaMode) {
    if (version != 0 || key == nullptr || key->pKey == nullptr) {
        return nullptr;
    }
    const uint32_t cid = key->ulAlgId;
    void* params = CRYPT_PKEY_getAlgParams(key);
    // Parameters are accepted for DSA, DH and the two EC kinds only; a key of another type that
    // reports some is refused.
    if (params != nullptr && cid != CID_DSA && cid != CID_DH && !isEcKind(cid)) {
        return nullptr;
    }
    auto* info = static_cast<PKCS8_PRIVKEY_S*>(ASN_Malloc(sizeof(PKCS8_PRIVKEY_S)));
    if (info == nullptr) {
        return nullptr;
    }
    // The identifier copies the parameters through the map, so the record owns its own.
    info->privateKeyAlgorithm = X509_createAlgId(cid, params);
    if (info->privateKeyAlgorithm == nullptr) {
        PKCS8_freePrivKey(info);
        return nullptr;
    }
    uint32_t length = 0;
    uint8_t* encoded = nullptr;
    if (cid == CID_DSA && dsaMode == 0) {
        encoded = encodeUnsignedInteger(static_cast<const SEC_DSA_KEY_S*>(key->pKey)->x, &length);
    } else {
        encoded = SEC_encodePrivKey(key, &length);
    }
    if (encoded == nullptr) {
        MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
        PKCS8_freePrivKey(info);
        return nullptr;
    }
    // The octets are copied into a buffer of the record's own because the encoder's buffer is
    // wiped and freed below. The extra byte keeps the request above zero.
    info->privateKey.pucData = static_cast<uint8_t*>(ASN_Malloc(length + 1));
    if (info->privateKey.pucData != nullptr) {
        std::memcpy(info->privateKey.pucData, encoded, length);
        info->privateKey.uiLength = length;
    }
    // Wiping comes before the allocation result is tested, so the encoded key is cleared on the
    // failure path as well.
    tamsec_cleanseData(encoded, length);
    tamsec_free(encoded);
    if (info->privateKey.pucData == nullptr) {
        PKCS8_freePrivKey(info);
        return nullptr;
    }
    return info;
}

// Turns a record into a new key object that the caller owns. The algorithm identifier selects the
// decoder, and its parameters are added afterwards where the key type needs them.
SEC_PKEY_S* PKCS8_extractPrivKey(const PKCS8_PRIVKEY_S* key) {
    if (key == nullptr || key->privateKeyAlgorithm == nullptr) {
        return nullptr;
    }
    const uint32_t cid =
        SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&key->privateKeyAlgorithm->algorithm));
    if (cid == CID_UNKNOWN) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    // DSA takes its own path because its octets may hold either an INTEGER or bare bytes, and its
    // parameters live only in the identifier.
    if (cid == CID_DSA) {
        return extractDsa(key);
    }
    if (key->privateKey.pucData == nullptr) {
        return nullptr;
    }
    uint32_t used = 0;
    SEC_PKEY_S* made = SEC_decodePrivKey(cid, key->privateKey.pucData, key->privateKey.uiLength, &used);
    if (made == nullptr) {
        return nullptr;
    }
    void* params = key->privateKeyAlgorithm->parameters;
    bool ok = true;
    if (isEcKind(cid)) {
        const auto* record = static_cast<const SEC_EC_KEY_S*>(made->pKey);
        // Parameters found inside the decoded EC key take precedence. Those of the identifier only
        // fill a gap, and if neither place has them the extraction fails.
        if (record->pPara == nullptr) {
            ok = params != nullptr && CRYPT_PKEY_setAlgParams(made, params) == 0;
        }
    } else if (cid == CID_DH && params != nullptr) {
        // A DH key without identifier parameters is still returned, unlike an EC key that has
        // none.
        ok = CRYPT_PKEY_setAlgParams(made, params) == 0;
    }
    if (!ok) {
        CRYPT_PKEY_free(made);
        return nullptr;
    }
    return made;
}

SEC_PKEY_S* PKCS8_extractPrivKeyPFX(const PKCS8_PRIVKEY_S* key) {
    return PKCS8_extractPrivKey(key);
}

// Same as the extended form with its last argument set to 0.
PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_encryptPrivKey(PKCS8_PRIVKEY_S* key, const uint8_t* password,
                                                int32_t passwordLength, uint32_t pbeAlg, uint32_t cipher,
                                                uint32_t prf) {
    return PKCS8_encryptPrivKey_Ex(key, password, passwordLength, pbeAlg, cipher, prf, 0);
}

// Encodes the record to DER, encrypts that under the password and pairs the ciphertext with an
// identifier carrying the encryption parameters. The password must not be empty. cipher and prf
// apply to PBES2 only and must both be 0 for any other scheme. The caller frees the result with
// PKCS8_freeEncryptedPrivKey.
PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_encryptPrivKey_Ex(PKCS8_PRIVKEY_S* key, const uint8_t* password,
                                                   int32_t passwordLength, uint32_t pbeAlg, uint32_t cipher,
                                                   uint32_t prf, uint32_t legacy) {
    const bool pbes2 = pbeAlg == CID_PBES2;
    if (key == nullptr || password == nullptr || passwordLength <= 0 ||
        (!pbes2 && PKCS5_isValidPBEAlg(pbeAlg) == 0) || (!pbes2 && (cipher != 0 || prf != 0))) {
        return nullptr;
    }
    // The OID is looked up before any plaintext is produced, so an unusable scheme ends here with
    // nothing to wipe.
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(pbeAlg));
    if (oid == nullptr || oid->uiLength == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_OID);
        return nullptr;
    }
    uint32_t derLength = 0;
    uint8_t* der = PKCS8_encodePrivKey(key, &derLength);
    if (der == nullptr) {
        MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    // The DER is the plaintext key, so it moves into a SecretBuf and the encoder's buffer is wiped
    // whether or not the allocation worked.
    SecretBuf plain;
    const bool copied = plain.allocate(derLength);
    if (copied) {
        std::memcpy(plain.get(), der, derLength);
    }
    tamsec_cleanseData(der, derLength);
    tamsec_free(der);
    if (!copied) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    void* params = nullptr;
    uint32_t block = 0;
    if (pbes2) {
        params = PKCS5_genPBES2Param(prf, cipher);
        block = CRYPT_SYM_blockSize(cipher);
    } else {
        params = PKCS5_genPBES1Param();
        block = PKCS5_pbeAlgBlockSize(pbeAlg);
    }
    // params points to a different type for each scheme, so every release after this point has to
    // go through this helper.
    auto freeParams = [&]() {
        if (pbes2) {
            PKCS5_freePBES2Param(static_cast<PKCS5_PBES2PARAM_S*>(params));
        } else {
            PKCS5_freePBES1Param(static_cast<PKCS5_PBES1PARAM_S*>(params));
        }
    };
    // A zero block size would also make the division below fail.
    if (params == nullptr || block == 0) {
        freeParams();
        return nullptr;
    }
    // Padding adds between one byte and a full block. With 16-byte blocks, 100 bytes of DER need
    // 112, and 96 bytes also need 112 because an exact multiple gains a whole block.
    const uint32_t capacity = block * (derLength / block + 1);
    auto* cipherText = static_cast<uint8_t*>(ASN_Malloc(capacity + 1));
    uint32_t written = 0;
    uint32_t r = cipherText == nullptr
                     ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                     : PKCS5_pbeEncrypt_Ex(pbeAlg, password, static_cast<uint32_t>(passwordLength), plain.get(),
                                           derLength, params, cipherText, &written, legacy);
    // The plaintext is no longer needed once the cipher has run, so it is dropped before the
    // result is assembled, on failure too.
    plain.reset();
    PKCS8_ENCRYPTED_PRIVKEY_S* result = nullptr;
    if (r != 0) {
        // Running out of memory is not reported as an encryption failure.
        if (r != SEC_ERR_MEMORY_ALLOCATION_FAILED) {
            MOVRA_REPORT(SEC_ERR_ENCRYPT_FAILED);
        }
    } else {
        result = static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(ASN_Malloc(sizeof(PKCS8_ENCRYPTED_PRIVKEY_S)));
        if (result != nullptr) {
            // The identifier takes a copy of the parameters, so freeParams can run at the end on
            // success as well.
            result->encryptionAlgorithm = X509_createAlgId(pbeAlg, params);
            if (result->encryptionAlgorithm == nullptr) {
                ASN_Free(result);
                result = nullptr;
            } else {
                result->encryptedData.pucData = cipherText;
                result->encryptedData.uiLength = written;
                // The result now owns the ciphertext; clearing the local pointer keeps the
                // ASN_Free below from releasing it.
                cipherText = nullptr;
            }
        }
    }
    ASN_Free(cipherText);
    freeParams();
    return result;
}

// Returns 0 and stores a new record in *out, which the caller frees with PKCS8_freePrivKey. On any
// error *out is left untouched, so its old value must not be taken for a result.
uint32_t PKCS8_decryptPrivKey(PKCS8_ENCRYPTED_PRIVKEY_S* encrypted, const uint8_t* password, int32_t passwordLength,
                              PKCS8_PRIVKEY_S** out) {
    if (encrypted == nullptr || password == nullptr || out == nullptr || passwordLength <= 0 ||
        encrypted->encryptionAlgorithm == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t pbeAlg =
        SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&encrypted->encryptionAlgorithm->algorithm));
    if (pbeAlg == CID_UNKNOWN) {
        MOVRA_REPORT(SEC_ERR_INVALID_CID);
        return SEC_ERR_INVALID_CID;
    }
    const uint32_t inLength = encrypted->encryptedData.uiLength;
    SecretBuf plain;
    if (inLength == 0 || encrypted->encryptedData.pucData == nullptr || !plain.allocate(inLength + 32)) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    void* params = encrypted->encryptionAlgorithm->parameters;
    const uint32_t pwLength = static_cast<uint32_t>(passwordLength);
    uint32_t plainLength = 0;
    uint32_t r = PKCS5_pbeDecrypt(pbeAlg, password, pwLength, encrypted->encryptedData.pucData, inLength, params,
                                  plain.get(), &plainLength);
    // A decryption error ends the call at once; the second attempt below is only for data that
    // decrypted but did not parse.
    if (r != 0) {
        MOVRA_REPORT(SEC_ERR_DECRYPT_FAILED);
        return SEC_ERR_DECRYPT_FAILED;
    }
    uint32_t used = 0;
    PKCS8_PRIVKEY_S* decoded = PKCS8_decodePrivKey(plain.get(), plainLength, &used);
    // A decode that leaves bytes over counts as a failure, since the plaintext must be exactly one
    // PrivateKeyInfo. The decoded pointer may be null here, which PKCS8_freePrivKey accepts.
    if (decoded == nullptr || used != plainLength) {
        PKCS8_freePrivKey(decoded);
        decoded = nullptr;
        // Keys written by the old PBES2 variant can pass the standard padding check by chance; try it once.
        tamsec_cleanseData(plain.get(), plain.size());
        plainLength = 0;
        // Works from the same ciphertext and parameters and reuses the plain buffer, which is why
        // the first output was wiped. The result must again decode with no bytes left over.
        r = pkcs5_EncryptDecrypt(2, pbeAlg, password, pwLength, encrypted->encryptedData.pucData, inLength, params,
                                 plain.get(), &plainLength, 1);
        if (r == 0) {
            decoded = PKCS8_decodePrivKey(plain.get(), plainLength, &used);
            if (decoded != nullptr && used != plainLength) {
                PKCS8_freePrivKey(decoded);
                decoded = nullptr;
            }
        }
        if (decoded == nullptr) {
            MOVRA_REPORT(SEC_ERR_DECODE_FAILED);
            return SEC_ERR_DECODE_FAILED;
        }
    }
    *out = decoded;
    return 0;
}

// For a null key the error code itself comes back, cast to the version's type.
int32_t PKCS8_getVersion(const PKCS8_PRIVKEY_S* key) {
    return key == nullptr ? static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT) : key->version;
}

// Returns 0 for version 0, the one version PKCS8_createPrivKey_Ex accepts.
uint32_t PKCS8_checkVersion(const PKCS8_PRIVKEY_S* key) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return key->version == 0 ? 0 : SEC_ERR_INVALID_VERSION;
}

// The list still belongs to the key, so it must not be used after the key is freed. Null can mean
// a null key or a key without attributes.
SEC_List_S* PKCS8_getAttrList(const PKCS8_PRIVKEY_S* key) {
    return key == nullptr ? nullptr : key->attributes;
}

uint32_t PKCS8_addAttr(void) {
    return 0;
}

// The returned buffer holds the private key in plaintext. The caller should wipe it with
// tamsec_cleanseData before tamsec_free, as PKCS8_encryptPrivKey_Ex does.
uint8_t* PKCS8_encodePrivKey(PKCS8_PRIVKEY_S* key, uint32_t* length) {
    return AllEncode(key, length, &PKCS8_PRIVKEY_S_item, 0);
}

uint8_t* PKCS8_encodeEncryptedPrivKey(PKCS8_ENCRYPTED_PRIVKEY_S* key, uint32_t* length) {
    return AllEncode(key, length, &PKCS8_ENCRYPTED_PRIVKEY_S_item, 0);
}

// Bytes after the structure are not rejected here; a caller that expects exact input compares used
// with length, as PKCS8_decryptPrivKey does.
PKCS8_PRIVKEY_S* PKCS8_decodePrivKey(const uint8_t* input, uint32_t length, uint32_t* used) {
    return static_cast<PKCS8_PRIVKEY_S*>(AllDecode(input, length, used, &PKCS8_PRIVKEY_S_item, 0));
}

PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_decodeEncryptedPrivKey(const uint8_t* input, uint32_t length, uint32_t* used) {
    return static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(AllDecode(input, length, used, &PKCS8_ENCRYPTED_PRIVKEY_S_item,
                                                             0));
}

PKCS8_PRIVKEY_S* PKCS8_dupPrivateKey(PKCS8_PRIVKEY_S* key) {
    return static_cast<PKCS8_PRIVKEY_S*>(AllDup(key, &PKCS8_PRIVKEY_S_item, 0));
}

PKCS8_ENCRYPTED_PRIVKEY_S* PKCS8_dupEncryptedPrivateKey(PKCS8_ENCRYPTED_PRIVKEY_S* key) {
    return static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(AllDup(key, &PKCS8_ENCRYPTED_PRIVKEY_S_item, 0));
}

// AllFree releases what the fields hold, following the template, and the struct itself is freed
// after it. PKCS8_createPrivKey_Ex also passes records that are only partly filled in.
void PKCS8_freePrivKey(PKCS8_PRIVKEY_S* key) {
    if (key != nullptr) {
        AllFree(key, &PKCS8_PRIVKEY_S_item, 0);
        tamsec_free(key);
    }
}

// Releases in the same two steps, with the encrypted template; a null key is ignored.
void PKCS8_freeEncryptedPrivKey(PKCS8_ENCRYPTED_PRIVKEY_S* key) {
    if (key != nullptr) {
        AllFree(key, &PKCS8_ENCRYPTED_PRIVKEY_S_item, 0);
        tamsec_free(key);
    }
}

}  // extern "C"
