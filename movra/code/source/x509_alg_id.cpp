// AlgorithmIdentifier: the parameter type is chosen by the OID through one map shared by certificates, CRLs,
// PKCS objects and keys. Rows are keyed by OID-table rows, so the map is complete once the library is loaded.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "sec_alg_id.h"
#include "sec_cid.h"
#include "sec_cmp.h"
#include "sec_crmf.h"
#include "sec_key_enc.h"
#include "sec_pkcs5.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace {

// The offset is 0 because the described field is the parameters pointer itself, not a member of a
// larger record. For the cipher rows of the map, parameters must therefore point to an octet
// string.
const ASN_TEMPL_S kIvAny = {&stAsnItemOct, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kPbmAny = {&CRMF_PBM_PARAM_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kDhbmAny = {&CMP_DHBMPARAM_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

extern "C" {

// The password-based MAC of certificate requests carries its PBMParameter, the DH-based MAC of certificate-management
// messages its DHBMParameter.
ASN_ANY_MAP_S SEC_ALG_IDENTIFIER_S_ASNANY_map[] = {
    {{SEC_getOID(CID_MD5)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA1)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA224)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA256)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA384)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA512)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_RSA)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_MD5WITHRSA)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA1WITHRSA)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA1WITHRSAOLD)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA256WITHRSAENCRYPTION)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA384WITHRSAENCRYPTION)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SHA512WITHRSAENCRYPTION)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_DSAWITHSHA1)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_DSAWITHSHA1_2)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_DSAWITHSHA224)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_DSAWITHSHA256)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_ECDSAWITHSHA1)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_ECDSAWITHSHA224)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_ECDSAWITHSHA256)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_ECDSAWITHSHA384)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_ECDSAWITHSHA512)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_ECDSA192WITHSHA256)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_HMAC_MD5)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_HMAC_SHA1)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_HMAC_SHA224)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_HMAC_SHA256)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_HMAC_SHA384)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_HMAC_SHA512)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_HMAC_SHA1_DIGEST)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_RC4)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SM2DSAWITHSM3)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SM2DSAWITHSHA1)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_SM2DSAWITHSHA256)}, &AsnNull_any_templ},
    {{SEC_getOID(CID_DSA)}, &DSA_PARA_S_any_templ},
    {{SEC_getOID(CID_DH)}, &DH_PARA_S_any_templ},
    {{SEC_getOID(CID_ECKEY)}, &EC_PARA_S_any_templ},
    {{SEC_getOID(CID_ECKEY_WAPI)}, &EC_PARA_S_any_templ},
    {{SEC_getOID(CID_DES_ECB)}, &kIvAny},
    {{SEC_getOID(CID_DES_CBC)}, &kIvAny},
    {{SEC_getOID(CID_DES_OFB)}, &kIvAny},
    {{SEC_getOID(CID_DES_CFB)}, &kIvAny},
    {{SEC_getOID(CID_DES_EDE3_CBC)}, &kIvAny},
    {{SEC_getOID(CID_AES128_ECB)}, &kIvAny},
    {{SEC_getOID(CID_AES128_CBC)}, &kIvAny},
    {{SEC_getOID(CID_AES128_OFB)}, &kIvAny},
    {{SEC_getOID(CID_AES128_CFB)}, &kIvAny},
    {{SEC_getOID(CID_AES192_ECB)}, &kIvAny},
    {{SEC_getOID(CID_AES192_CBC)}, &kIvAny},
    {{SEC_getOID(CID_AES192_OFB)}, &kIvAny},
    {{SEC_getOID(CID_AES192_CFB)}, &kIvAny},
    {{SEC_getOID(CID_AES256_ECB)}, &kIvAny},
    {{SEC_getOID(CID_AES256_CBC)}, &kIvAny},
    {{SEC_getOID(CID_AES256_OFB)}, &kIvAny},
    {{SEC_getOID(CID_AES256_CFB)}, &kIvAny},
    {{SEC_getOID(CID_PBKDF2)}, &PKCS5_PBKDF2PARAM_any_templ},
    {{SEC_getOID(CID_PBES2)}, &PKCS5_PBES2PARAM_any_templ},
    {{SEC_getOID(CID_PBMAC1)}, &PKCS5_PBES2PARAM_any_templ},
    {{SEC_getOID(CID_PBE_MD5WITHDESCBC)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PBE_SHA1WITHDESCBC)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PBE_SHAWITH128BITRC4)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PBE_SHAWITH40BITRC4)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PBE_SHAWITH128BIT_RC2CBC)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PBE_SHAWITH40BIT_RC2CBC)}, &PKCS5_PBES1PARAM_any_templ},
    {{SEC_getOID(CID_PASSWORDBASEDMAC)}, &kPbmAny},
    {{SEC_getOID(CID_DHBASEDMAC)}, &kDhbmAny},
};

}  // extern "C"

namespace {

// The row count is taken from the map, so new rows are counted automatically. It is stored in 8
// bits, which caps the map at 255 rows; 256 would wrap to 0. The size is that of one pointer,
// because a parameters value is held by pointer whatever its type.
const ASN_ITEM_S kAlgAnyItem = {SEC_ALG_IDENTIFIER_S_ASNANY_map,
                                &g_stAsnFuncAsnAny,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(std::size(SEC_ALG_IDENTIFIER_S_ASNANY_map)),
                                sizeof(void*)};
// The second row names the algorithm offset as its selector, so the OID decides which map row
// describes the parameters. The OID row has to stay first: when decoding, the OID must be known
// before the parameters can be interpreted.
const ASN_TEMPL_S kAlgTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(SEC_ALG_IDENTIFIER_S, algorithm), 0, nullptr},
    {&kAlgAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(SEC_ALG_IDENTIFIER_S, parameters),
     offsetof(SEC_ALG_IDENTIFIER_S, algorithm), nullptr},
};

}  // namespace

extern "C" {

const ASN_ITEM_S SEC_ALG_IDENTIFIER_S_item = {kAlgTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SEC_ALG_IDENTIFIER_S)};

// params is only read and stays with the caller. It must have the type that the map gives for cid:
// an octet string for CID_AES128_CBC, for example, but a PBES2 parameter record for CID_PBES2. A
// wrong type would be encoded through the wrong template, as a void pointer carries nothing to
// check. Null leaves the parameters unset, as newReference does for its digest.
SEC_ALG_IDENTIFIER_S* X509_createAlgId(uint32_t cid, void* params) {
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    // An unknown CID, or a table row without bytes, ends here, so an identifier with an empty OID
    // is not built.
    if (oid == nullptr || oid->uiLength == 0 || oid->pucData == nullptr) {
        return nullptr;
    }
    // The copy of the parameters is made through the map: encoding the borrowed value and decoding it back gives
    // a record that owns everything.
    SEC_ALG_IDENTIFIER_S borrowed{};
    borrowed.algorithm.uiLength = oid->uiLength;
    // The const_cast is acceptable because the encoder only reads. This local record must not go
    // through AllFree, which would release bytes of the OID table.
    borrowed.algorithm.pucData = const_cast<uint8_t*>(oid->pucData);
    borrowed.parameters = params;
    uint32_t length = 0;
    uint8_t* der = AllEncode(&borrowed, &length, &SEC_ALG_IDENTIFIER_S_item, 0);
    if (der == nullptr) {
        return nullptr;
    }
    uint32_t used = 0;
    auto* made = static_cast<SEC_ALG_IDENTIFIER_S*>(AllDecode(der, length, &used, &SEC_ALG_IDENTIFIER_S_item, 0));
    // The encoding is freed before the result is examined, so it does not leak when decoding
    // fails. In that case made is null and the caller receives null.
    tamsec_free(der);
    return made;
}

// The copy is made with the same item description that frees it, so the result can be released
// with X509_freeAlgId independently of the source. Null gives null, which a caller cannot tell
// apart from a failed copy unless it checks its argument.
SEC_ALG_IDENTIFIER_S* SEC_dupAlgorithmIdentifier(SEC_ALG_IDENTIFIER_S* algId) {
    return algId == nullptr ? nullptr
                            : static_cast<SEC_ALG_IDENTIFIER_S*>(AllDup(algId, &SEC_ALG_IDENTIFIER_S_item, 0));
}

void X509_freeAlgId(SEC_ALG_IDENTIFIER_S* algId) {
    if (algId != nullptr) {
        // The OID and parameters go first and the record last. AllFree uses the OID to choose the
        // parameter type, so changing the OID of a live record beforehand could free the
        // parameters as the wrong type.
        AllFree(algId, &SEC_ALG_IDENTIFIER_S_item, 0);
        tamsec_free(algId);
    }
}

// The result is signed so that -1 can stand for a missing identifier. Callers such as
// WPKI_createCert refuse everything up to 0 before casting to an unsigned CID.
int32_t X509_getCIDFromAlgId(const SEC_ALG_IDENTIFIER_S* algId) {
    if (algId == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&algId->algorithm)));
}

void* X509_getParamFromAlgId(const SEC_ALG_IDENTIFIER_S* algId) {
    // The parameters may point at a shared marker object instead of a real value. It is recognised
    // by its address and reported as null, so callers do not read it as parameters. Any other
    // pointer remains owned by algId and must not be freed by the caller.
    return algId == nullptr || algId->parameters == &g_stAsnNullAbsent ? nullptr : algId->parameters;
}

// Returns 1 for equal and 0 for different, the reverse of memcmp. Only the OIDs are compared: two
// AES-CBC identifiers with different initialisation vectors count as equal. A null argument gives
// 0, even when both are null.
int sec_cmpAlgId(const SEC_ALG_IDENTIFIER_S* a, const SEC_ALG_IDENTIFIER_S* b) {
    if (a == nullptr || b == nullptr || a->algorithm.uiLength != b->algorithm.uiLength) {
        return 0;
    }
    // Two empty OIDs are equal. This is settled before the pointer test below, because an empty
    // OID may well have a null pointer and would otherwise be reported as different.
    if (a->algorithm.uiLength == 0) {
        return 1;
    }
    if (a->algorithm.pucData == nullptr || b->algorithm.pucData == nullptr) {
        return 0;
    }
    return std::memcmp(a->algorithm.pucData, b->algorithm.pucData, a->algorithm.uiLength) == 0 ? 1 : 0;
}

}  // extern "C"
