#ifndef TAMSEC_SEC_ERROR_H
#define TAMSEC_SEC_ERROR_H
/*
 * Result codes (0x73MMxxxx: MM the module) with their texts, and the per-thread error rings and error-string
 * registry of the security family.
 */
#include <stdint.h>

#ifndef TAMSEC_CRYPTO_API
#define TAMSEC_CRYPTO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SEC_SUCCESS 0U
/* Builds a result code of module m (1 to 14) and code c within it. */
#define SEC_ERRCODE(m, c) (0x73000000U | ((uint32_t)(m) << 16) | (uint32_t)(c))

/* Modules. */
#define SEC_MODULE_COMMON 1
#define SEC_MODULE_CRYPTO 2
#define SEC_MODULE_X509 3
#define SEC_MODULE_PKCS5 4
#define SEC_MODULE_PKCS7 5
#define SEC_MODULE_PKCS8 6
#define SEC_MODULE_PKCS10 7
#define SEC_MODULE_PKCS12 8
#define SEC_MODULE_OCSP 9
#define SEC_MODULE_PEM 10
#define SEC_MODULE_ASN1 11
#define SEC_MODULE_CMP 12
#define SEC_MODULE_CRMF 13
#define SEC_MODULE_SCEP 14

/* Module 1: common failures. */
#define SEC_ERR_ADD_RECIPIENT_FAILED 0x73010001U /* "Add recipient failed" */
#define SEC_ERR_ADD_SIGNER_FAILED 0x73010002U /* "Add signer failed" */
#define SEC_ERR_ATTRIBUTE_NOT_AVAILABLE 0x73010003U /* "Attribute not available" */
#define SEC_ERR_BUFFER_COPY_FAILED 0x73010004U /* "Buffer copy failed" */
#define SEC_ERR_CERTIFICATE_NOT_AVAILABLE 0x73010005U /* "Certificate not available" */
#define SEC_ERR_CID_MISMATCH 0x73010006U /* "CID mismatch" */
#define SEC_ERR_CONVERT_FAILED 0x73010007U /* "Convert failed" */
#define SEC_ERR_CREATE_DIGEST_FAILED 0x73010008U /* "Create digest failed" */
#define SEC_ERR_ENVELOPED_DATA_CREATION_FAILED 0x73010009U /* "Enveloped data creation failed" */
#define SEC_ERR_REQUEST_CREATION_FAILED 0x7301000AU /* "Request creation failed" */
#define SEC_ERR_SIGNED_DATA_CREATION_FAILED 0x7301000BU /* "Signed data creation failed" */
#define SEC_ERR_SIGNER_INFO_CREATION_FAILED 0x7301000CU /* "Signer info creation failed" */
#define SEC_ERR_SIMPLE_DATA_CREATION_FAILED 0x7301000DU /* "Simple data creation failed" */
#define SEC_ERR_DATA_COPY_FAILED 0x7301000EU /* "Data copy failed" */
#define SEC_ERR_INVALID_DATA 0x7301000FU /* "Invalid data" */
#define SEC_ERR_DECODE_BASE64_FAILED 0x73010010U /* "Decode Base64 failed" */
#define SEC_ERR_DECODE_FAILED 0x73010011U /* "Decode failed" */
#define SEC_ERR_DECRYPT_FAILED 0x73010012U /* "Decrypt failed" */
#define SEC_ERR_DIGEST_VERIFY_FAILED 0x73010013U /* "Digest verify failed" */
#define SEC_ERR_DUPLICATE_EXTENSION 0x73010014U /* "Duplicate extension" */
#define SEC_ERR_DULICATE_DATA_IN_LIST 0x73010015U /* "Dulicate data in list" */
#define SEC_ERR_ENCODE_BASE64_FAILED 0x73010016U /* "Encode Base64 failed" */
#define SEC_ERR_ENCODE_FAILED 0x73010017U /* "Encode failed" */
#define SEC_ERR_ENCRYPT_FAILED 0x73010018U /* "Encrypt failed" */
#define SEC_ERR_EXCESS_NODES_IN_LIST 0x73010019U /* "Excess nodes in list" */
#define SEC_ERR_EXTENSION_NOT_AVAILABLE 0x7301001AU /* "Extension not available" */
#define SEC_ERR_FILE_OPEN_FAILED 0x7301001BU /* "File open failed" */
#define SEC_ERR_FILE_READ_FAILED 0x7301001CU /* "File read failed" */
#define SEC_ERR_FILE_WRITE_FAILED 0x7301001DU /* "File write failed" */
#define SEC_ERR_GET_OID_FAILED 0x7301001EU /* "Get OID failed" */
#define SEC_ERR_HASHING_FAILED 0x7301001FU /* "Hashing failed" */
#define SEC_ERR_INVALID_ALGORITHM_IDENTIFIER 0x73010020U /* "Invalid algorithm identifier" */
#define SEC_ERR_INVALID_ARGUMENT 0x73010021U /* "Invalid argument" */
#define SEC_ERR_INVALID_ATTRIBUTE 0x73010022U /* "Invalid attribute" */
#define SEC_ERR_INVALID_BASE64 0x73010023U /* "Invalid Base64" */
#define SEC_ERR_INVALID_CID 0x73010024U /* "Invalid CID" */
#define SEC_ERR_INVALID_DATA_LENGTH 0x73010025U /* "Invalid data length" */
#define SEC_ERR_INVALID_DATE_TIME 0x73010026U /* "Invalid date/time" */
#define SEC_ERR_INVALID_EXTENSION 0x73010027U /* "Invalid extension" */
#define SEC_ERR_INVALID_FILE_SIZE 0x73010028U /* "Invalid file size" */
#define SEC_ERR_INVALID_ISSUER_NAME 0x73010029U /* "Invalid issuer name" */
#define SEC_ERR_INVALID_IV 0x7301002AU /* "Invalid IV" */
#define SEC_ERR_INVALID_IV_LENGTH 0x7301002BU /* "Invalid IV length" */
#define SEC_ERR_INVALID_KEY_LENGTH 0x7301002CU /* "Invalid key length" */
#define SEC_ERR_INVALID_LIST 0x7301002DU /* "Invalid list" */
#define SEC_ERR_INVALID_LIST_CURRENT_POINTER 0x7301002EU /* "Invalid list current pointer" */
#define SEC_ERR_INVALID_INDEX 0x7301002FU /* "Invalid index" */
#define SEC_ERR_INVALID_POSITION 0x73010030U /* "Invalid position" */
#define SEC_ERR_INVALID_MAC 0x73010031U /* "Invalid mac" */
#define SEC_ERR_INVALID_MODE 0x73010032U /* "Invalid mode" */
#define SEC_ERR_INVALID_OID 0x73010033U /* "Invalid OID" */
#define SEC_ERR_INVALID_PRINTABLE_STRING 0x73010034U /* "Invalid printable string" */
#define SEC_ERR_INVALIS_SALT_LENGTH 0x73010035U /* "Invalis salt length" */
#define SEC_ERR_INVALID_SERIAL_NUMBER 0x73010036U /* "Invalid serial number" */
#define SEC_ERR_INVALID_VERSION 0x73010037U /* "Invalid version" */
#define SEC_ERR_ISSUER_NAME_AND_SERIAL_NUMBER_MISMATCH 0x73010038U /* "Issuer name and serial number mismatch" */
#define SEC_ERR_KEY_DERIVATION_FAILED 0x73010039U /* "Key derivation failed" */
#define SEC_ERR_KEY_GENERATON_FAILED 0x7301003AU /* "Key generaton failed" */
#define SEC_ERR_PUBLIC_KEY_MISMATCH 0x7301003BU /* "Public key mismatch" */
#define SEC_ERR_ASYMMETRIC_KEY_PAIR_MISMATCH 0x7301003CU /* "Asymmetric key pair mismatch" */
#define SEC_ERR_LIST_OPERATION_FAILED 0x7301003DU /* "List operation failed" */
#define SEC_ERR_NAME_MISMATCH 0x7301003EU /* "Name mismatch" */
#define SEC_ERR_SUBJECT_NAME_NOT_AVAILABLE 0x7301003FU /* "Subject name not available" */
#define SEC_ERR_NONCE_MISMATCH 0x73010040U /* "Nonce mismatch" */
#define SEC_ERR_OID_MISMATCH 0x73010041U /* "OID mismatch" */
#define SEC_ERR_OPEN_ENVELOPED_DATA_FAILED 0x73010042U /* "Open enveloped data failed" */
#define SEC_ERR_RANDOM_GENERATION_FAILED 0x73010043U /* "Random generation failed" */
#define SEC_ERR_REQUEST_RESPONSE_MISMATCH 0x73010044U /* "Request Response mismatch" */
#define SEC_ERR_SIGN_VERIFY_FAILED 0x73010045U /* "Sign verify failed" */
#define SEC_ERR_SIGNING_FAILED 0x73010046U /* "Signing failed" */
#define SEC_ERR_STRING_MISMATCH 0x73010047U /* "String mismatch" */
#define SEC_ERR_MEMORY_ALLOCATION_FAILED 0x73010048U /* "Memory allocation failed" */
#define SEC_ERR_NULL_POINTER_ENCOUNTERED 0x73010049U /* "Null pointer encountered" */
#define SEC_ERR_VERIFY_FAILED 0x7301004AU /* "Verify Failed" */
#define SEC_ERR_PERMISSION_DENIED 0x7301004BU /* "Permission denied" */
#define SEC_ERR_NO_SUCH_FILE_OR_DIRECTORY 0x7301004CU /* "No such file or directory" */
#define SEC_ERR_DEVICE_NOT_PRESENT 0x7301004DU /* "Device Not present" */
#define SEC_ERR_HW_DO_NOT_SUPPORT_THIS_OPERATION 0x7301004EU /* "HW do not support this operation" */
#define SEC_ERR_HW_DEVICE_CANNOT_BE_CLOSED 0x7301004FU /* "HW device cannot be closed" */
#define SEC_ERR_HW_NOT_SUPPORTED 0x73010050U /* "HW not supported" */
#define SEC_ERR_LIBRARY_NOT_INITIALIZED 0x73010051U /* "Library not initialized" */
#define SEC_ERR_DEVICE_CANNOT_BE_INITIALIZED 0x73010052U /* "Device cannot be initialized" */
#define SEC_ERR_INVALID_PRIVATE_KEY 0x73010053U /* "Invalid private key" */
#define SEC_ERR_INVALID_PRIVATE_OID_TYPE_CODE 0x73010054U /* "Invalid private OID type code" */
#define SEC_ERR_DUPLICATE_OID_FOUND_IN_INPUT 0x73010055U /* "Duplicate OID found in input" */
#define SEC_ERR_INVALID_LENGTH_FOR_PRIVATE_OID_NAME 0x73010056U /* "Invalid length for private OID name" */
#define SEC_ERR_MEMCPY_OPERATION_FAILED 0x73010057U /* "Memcpy operation failed" */
#define SEC_ERR_MEMSET_OPERATION_FAILED 0x73010058U /* "Memset operation failed" */

/* Module 2: crypto operations. */
#define SEC_CRYPT_ERR_INVALID_PKEY 0x73020001U /* "Invalid PKEY" */
#define SEC_CRYPT_ERR_UNDEFINED_KEY_OPERATION 0x73020002U /* "Undefined key operation" */
#define SEC_CRYPT_ERR_UNDEFINED_PADDING_MODE 0x73020003U /* "Undefined Padding Mode" */
#define SEC_CRYPT_ERR_INVALID_CONTEXT 0x73020004U /* "Invalid context" */
#define SEC_CRYPT_ERR_INVALID_PKEY_TYPE 0x73020005U /* "Invalid PKEY type" */
#define SEC_CRYPT_ERR_LARGE_DATA_SIZE 0x73020006U /* "Large data Size" */
#define SEC_CRYPT_ERR_SMALL_DATA_SIZE 0x73020007U /* "Small data Size" */
#define SEC_CRYPT_ERR_INVALID_PADDING_IN_DATA 0x73020008U /* "Invalid padding in data" */
#define SEC_CRYPT_ERR_ELLIPTIC_CURVE_FIELD_UNDEFINED 0x73020009U /* "Elliptic Curve Field undefined" */
#define SEC_CRYPT_ERR_INAVLID_PUBLIC_KEY_EXPONENT_LENGTH 0x7302000AU /* "Inavlid public key exponent length" */
#define SEC_CRYPT_ERR_INAVLID_PUBLIC_KEY_MODULUS_LENGTH 0x7302000BU /* "Inavlid public key modulus length" */
#define SEC_CRYPT_ERR_KEY_TYPE_IS_NOT_RSA 0x7302000CU /* "Key type is not RSA" */
#define SEC_CRYPT_ERR_SEC_PKEY_S_STRUCTURE_DOES_NOT_HAVE_THE_KEY_POINTER 0x7302000DU /* "SEC_PKEY_S structure does not have the key pointer" */
#define SEC_CRYPT_ERR_INPUT_DATA_SIZE_IS_LARGER_THAN_KEY_SIZE_OR_DATA_IS_LARGER_THAN_KEY_MODULUS 0x7302000EU /* "Input data size is larger than key size or data is larger than key modulus" */
#define SEC_CRYPT_ERR_AAD_LENGTH_EXCEEDS_MAXIMUM_ALLOWED_LENGTH 0x7302000FU /* "AAD length exceeds maximum allowed length" */
#define SEC_CRYPT_ERR_INVALID_TAG_LENGTH_FOR_AEAD_OPERATION 0x73020010U /* "Invalid tag length for AEAD operation" */
#define SEC_CRYPT_ERR_IV_LENGTH_EXCEEDS_MAXIMUM_ALLOWED_LENGTH 0x73020011U /* "IV length exceeds maximum allowed length" */
#define SEC_CRYPT_ERR_SET_AAD_AFTER_PARTIAL_ENCRYPTION_DECRYPTION_OPERATION_IS_NOT_ALLOWED 0x73020012U /* "Set AAD after partial encryption/decryption operation is not allowed" */

/* The PEM code the Base64 decoder returns. */
#define SEC_PEM_ERR_INVALID_PEM_FORMAT 0x730A0003U /* "Invalid PEM Format" */

/* ---- Texts of result codes --------------------------------------------------------------------------------- */

/* Text of a module 1 or 2 code; null for other modules, code 0 or a code beyond the module's table. */
TAMSEC_CRYPTO_API const char* SEC_getCryptoErrorText(uint32_t code);
/* As SEC_getCryptoErrorText, and modules 3 to 14 from the family's own tables. */
TAMSEC_CRYPTO_API const char* SEC_getSECErrorText(uint32_t code);
/* Modules 0 to 2 as SEC_getCryptoErrorText, modules 3 to 14 through the registered report-error function (null
 * while none is registered); null for anything else. */
TAMSEC_CRYPTO_API const char* SEC_getErrorText(uint32_t code);

typedef const char* (*TAMSEC_REPORT_ERROR_FUNC)(uint32_t code);
/* Null unregisters. Meant for start-up: no locking. */
TAMSEC_CRYPTO_API void TAMSEC_register_report_error_func(TAMSEC_REPORT_ERROR_FUNC function);
/* Logs the code's text at level ERROR with file and line; a code without text logs nothing. */
TAMSEC_CRYPTO_API void SEC_reportError(const char* file, uint32_t line, uint32_t code, uint32_t unused1,
                                       uint32_t unused2);

/* ---- Per-thread error rings -------------------------------------------------------------------------------- */

/* Pushes (operation << 16) | reason onto the calling thread's ring (40 values; the 41st overwrites the oldest).
 * Lost silently beyond the record limit or when memory is short. */
TAMSEC_CRYPTO_API void TAMSEC_push_error(uint32_t operation, uint32_t reason);
/* Pushes operation 55, reason 1001. */
TAMSEC_CRYPTO_API void crypto_system_failure_error_push(void);
/* Pops the newest value; 0 when the ring is empty or the thread has none. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_getlast_error(void);
/* TAMSEC_clear_error_int(1). */
TAMSEC_CRYPTO_API int TAMSEC_clear_error(void);
/* Empties the calling thread's ring (unless honourSuppress is non-zero and its suppress count is non-zero),
 * creating its record when needed: 0, 1 when the record cannot be allocated, -1 at the record limit. */
TAMSEC_CRYPTO_API int TAMSEC_clear_error_int(int honourSuppress);
/* Raises the calling thread's suppress count, which keeps TAMSEC_clear_error_int(1) from emptying its ring;
 * nothing without a record. */
TAMSEC_CRYPTO_API void TAMSEC_increment_clear_error_flag(void);
/* Stops at 0. */
TAMSEC_CRYPTO_API void TAMSEC_decrement_clear_error_flag(void);
/* all non-zero: frees every thread's record; 0: only the calling thread's. */
TAMSEC_CRYPTO_API void TAMSEC_delete_err_stack(int all);

/* The limit on thread records: 255 to 0xFFFFFF, else -1. Default 65,535. */
TAMSEC_CRYPTO_API int TAMSEC_setMaxErrorLimit(uint32_t limit);
TAMSEC_CRYPTO_API uint32_t TAMSEC_getMaxErrorLimit(void);

/* ---- Error-string registry --------------------------------------------------------------------------------- */

typedef const char* (*TAMSEC_ERROR_STRING_FUNC)(uint32_t code, uint32_t argument);
/* Sets the text function of every row whose name begins with name and whose range is exactly first..last; 0. Rows:
 * "PKI" 1000-9999, "EAP" 10000-14999, "CAT" 15000-19999, "RSV_VERIFY" 20000-24999, "RSV_CLIENT" 25000-29999,
 * "RSV_UI" 30000-34999, "CMP" 40000-44999, "HTTP" 50000-54999, "SCEP" 55000-59999. Meant for start-up. */
TAMSEC_CRYPTO_API int TAMSEC_register_error_string_func(const char* name, uint32_t first, uint32_t last,
                                                        TAMSEC_ERROR_STRING_FUNC function);
/* The text of the first row holding code that has a function; "Unknown" otherwise. Never null. */
TAMSEC_CRYPTO_API const char* TAMSEC_get_error_string(uint32_t code, uint32_t argument);

#ifdef __cplusplus
}
#endif

#endif
