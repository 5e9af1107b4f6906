#ifndef COMMONLIB_KELTO_CRYPT_H
#define COMMONLIB_KELTO_CRYPT_H
/*
 * Ciphers, digests, RSA keys and random bytes of the security family, chosen by small indexes, and the common
 * encrypt/decrypt pair that makes a fresh random key and IV for every encryption.
 *
 * Results are unsigned: 0 is success, the security family's codes (0x73MMxxxx) pass through unchanged and 1 is this
 * library's own argument error (an index outside its table included).
 *
 * Cipher table (every call pads with PKCS #7, a whole block of padding for whole blocks of data):
 *   0 AES-256-CBC (key 32, IV and block 16), 1 DES-EDE3-CBC (24, 8), 2 AES-128-CBC (16, 16).
 * Digest table: 0 SHA-1 (20 bytes), 1 SHA-256 (32), 2 MD5 (16).
 *
 * Random bytes come from the security family's SP 800-90A Hash DRBG over SHA-256, started once per process by the
 * first request and seeded from the operating system's random device. Every call here may be made from any thread;
 * a digest context belongs to one thread at a time.
 */
#include <stdint.h>

#include "sec_hash.h"
#include "sec_pkey.h"

#ifndef COMMONLIB_API
#define COMMONLIB_API __attribute__((visibility("default")))
#endif

#define KELTO_CRYPT_ERR_PARAM 1U

#define KELTO_CIPHER_AES256_CBC 0U
#define KELTO_CIPHER_DES_EDE3_CBC 1U
#define KELTO_CIPHER_AES128_CBC 2U

#define KELTO_DIGEST_SHA1 0U
#define KELTO_DIGEST_SHA256 1U
#define KELTO_DIGEST_MD5 2U

/* The record of KELTO_CommonEncryptEx and KELTO_CommonDecryptEx: the data (ciphertext), its length, and the AES-256
 * key and IV that belong to it. */
typedef struct tagKELTO_COMMON_CRYPT_S {
    unsigned char* data;
    uint32_t dataLength;
    unsigned char key[32];
    unsigned char iv[16];
} KELTO_COMMON_CRYPT_S;

/* The log sink: one zero-terminated line (no secret is ever passed). */
typedef void (*QEN_ENCRYPT_LOG_FUNC)(const char* text);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Indexed ciphers ---- */

/* One-shot encryption with the table's cipher and PKCS #7 padding. WARNING: out must hold inLength plus one block.
 * *outLength receives the bytes written. 1 for an index outside the table; else CRYPT_encrypt's result
 * (0x73010021 null argument, 0x7301002C key length, 0x7301002B IV length, ...). */
COMMONLIB_API uint32_t KELTO_CPYPT_Encrypt(uint32_t index, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                           uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                           uint32_t* outLength);
/* One-shot decryption; out must hold inLength bytes. 1 for an index outside the table; else CRYPT_decrypt's result:
 * a ciphertext that is not whole blocks or has bad padding fails with the family's code, *outLength 0 and no
 * plaintext left in out. */
COMMONLIB_API uint32_t KELTO_CPYPT_Decrypt(uint32_t index, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                           uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                           uint32_t* outLength);

/* Key, IV and block length in bytes of the table's cipher; 0 for an index outside the table. */
COMMONLIB_API uint32_t KELTO_CRYPT_GetkeyLen(uint32_t index);
COMMONLIB_API uint32_t KELTO_CRYPT_GetivLen(uint32_t index);
COMMONLIB_API uint32_t KELTO_CRYPT_GetblockSize(uint32_t index);

/* ---- AES-256-CBC ---- */

/* KELTO_CPYPT_Encrypt and KELTO_CPYPT_Decrypt with table entry 0 (AES-256-CBC, PKCS #7). */
COMMONLIB_API uint32_t KELTO_AES_CBC_Encrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                             uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                             uint32_t* outLength);
COMMONLIB_API uint32_t KELTO_AES_CBC_Decrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                             uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                             uint32_t* outLength);

/* 32, 16 and 16, as the security family reports them for AES-256-CBC. */
COMMONLIB_API uint32_t KELTO_AES_CBC_GetkeyLen(void);
COMMONLIB_API uint32_t KELTO_AES_CBC_GetivLen(void);
COMMONLIB_API uint32_t KELTO_AES_CBC_GetblockSize(void);

/* ---- Indexed digests ---- */

/* Digest length in bytes of the table's digest; 0 for an index outside the table. */
COMMONLIB_API uint32_t KELTO_CRYPT_MD_size(uint32_t index);
/* One-shot digest into digest (KELTO_CRYPT_MD_size bytes of room), *digestLength set. 1 for an index outside the
 * table, else CRYPT_digest's result. */
COMMONLIB_API uint32_t KELTO_CRYPT_digest(uint32_t index, const uint8_t* data, uint32_t length, uint8_t* digest,
                                          uint32_t* digestLength);
/* A new digest context in *ctx (released by KELTO_CRYPT_digestFinal or KELTO_CRYPT_digestFree). 1 for an index
 * outside the table, else CRYPT_digestInit's result (0x73010021 for a null ctx). */
COMMONLIB_API uint32_t KELTO_CRYPT_digestInit(tamsecHashCtx** ctx, uint32_t index);
/* CRYPT_digestUpdate: 0, 0x73020004 for a null context, 0x73010021 for null data with a length. */
COMMONLIB_API uint32_t KELTO_CRYPT_digestUpdate(tamsecHashCtx* ctx, const uint8_t* data, uint32_t length);
/* CRYPT_digestFinal: writes the digest and its length, releases the context and sets *ctx to null. */
COMMONLIB_API uint32_t KELTO_CRYPT_digestFinal(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength);
/* CRYPT_digestFree: releases the context and sets *ctx to null; null is ignored. */
COMMONLIB_API void KELTO_CRYPT_digestFree(tamsecHashCtx** ctx);
/* CRYPT_digestReset: starts the context's message again; 0, or 0x73010021 for null. */
COMMONLIB_API uint32_t KELTO_CRYPT_digestReset(tamsecHashCtx* ctx);

/* ---- SHA-1 ---- */

/* The digest calls above fixed to SHA-1 (table entry 0), with the same results. */
COMMONLIB_API uint32_t KELTO_CRYPT_MD_size_Sha1(void);
COMMONLIB_API uint32_t KELTO_CRYPT_digest_Sha1(const uint8_t* data, uint32_t length, uint8_t* digest,
                                               uint32_t* digestLength);
COMMONLIB_API uint32_t KELTO_CRYPT_digestInit_Sha1(tamsecHashCtx** ctx);
COMMONLIB_API uint32_t KELTO_CRYPT_digestUpdate_Sha1(tamsecHashCtx* ctx, const uint8_t* data, uint32_t length);
COMMONLIB_API uint32_t KELTO_CRYPT_digestFinal_Sha1(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength);
COMMONLIB_API void KELTO_CRYPT_digestFree_Sha1(tamsecHashCtx** ctx);
COMMONLIB_API uint32_t KELTO_CRYPT_digestReset_Sha1(tamsecHashCtx* ctx);

/* ---- RSA keys ---- */

/* CRYPT_pubKeyEncrypt and CRYPT_privKeyDecrypt unchanged: padding is the family's encryption scheme id; out needs
 * CRYPT_PKEY_size bytes of room. */
COMMONLIB_API uint32_t KELTO_CRYPT_pubKeyEncrypt_RSA(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                     uint32_t padding, uint8_t* out, uint32_t* outLength);
COMMONLIB_API uint32_t KELTO_CRYPT_privKeyDecrypt_RSA(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                      uint32_t padding, uint8_t* out, uint32_t* outLength);
/* CRYPT_PKEY_new: a new empty key object, null when memory runs out. */
COMMONLIB_API SEC_PKEY_S* KELTO_CRYPT_PKEY_new(void);
/* CRYPT_PKEY_free: releases the key object and the key it holds; null is ignored. */
COMMONLIB_API void KELTO_CRYPT_PKEY_free(SEC_PKEY_S* key);
/* A new RSA key pair of 1,024 bits with public exponent 65537 in *key (release with KELTO_CRYPT_PKEY_free). 1 for
 * a null key, 0x73010048 when memory runs out, else CRYPT_genKeyPair's result; *key is null on failure. */
COMMONLIB_API uint32_t KELTO_CRYPT_genKeyPair(SEC_PKEY_S** key);

/* ---- RSA private key files ("RSA PRIVATE KEY" PEM, traditional encryption) ---- */

/* *flag = 1 when the file at path holds an RSA private key without password, else 0. 0, or 1 (logged) for a null
 * argument or a file that is missing or cannot be read. */
COMMONLIB_API uint32_t KELTO_Pkey_Plaintext_Check(const char* path, uint32_t* flag);
/* For a password-protected key file: *flag = 1 when the password (passwordLength bytes) opens it, else 0, and the
 * result 0. 1 (logged) for a null argument, a missing or unreadable file, or a key file without password. */
COMMONLIB_API uint32_t KELTO_Pkey_Ciphertext_Passwd_Check(const char* path, const char* password,
                                                          uint32_t passwordLength, uint32_t* flag);
/* Writes the key of the unprotected key file at path to outPath, protected by the password with cipher index
 * (0 AES-256-CBC, 1 DES-EDE3-CBC, 2 AES-128-CBC of the cipher table) in the traditional "Proc-Type"/"DEK-Info" form.
 * The written file is readable and writable by its owner only (0600, also when it existed). 0, or 1 (logged) for a
 * null argument, a missing or unreadable file, a protected key file, an index outside the table, a failed
 * encryption or a short write. */
COMMONLIB_API uint32_t KELTO_Pkey_Plaintext_Encode(const char* path, const char* password, uint32_t passwordLength,
                                                   uint32_t index, const char* outPath);

/* ---- Random bytes ---- */

/* Starts the process-wide DRBG unless it runs already; 0, or the code of the step that failed. Safe from many
 * threads at once: only the first call starts it. */
COMMONLIB_API uint32_t KELTO_CRYPT_RandInit(void);
/* Fills count bytes of buffer from the DRBG, starting it first when needed. 1 for a null buffer or a count of 0 or
 * above 0x7FFFFFFF; else 0 or the failing call's code. */
COMMONLIB_API uint32_t KELTO_CPYPT_RealRandom(uint8_t* buffer, uint32_t count);
/* Stops the DRBG (its state is wiped); the next request starts it again. */
COMMONLIB_API void KELTO_CPYPT_Cleanup(void);

/* ---- The common encryption (AES-256-CBC, PKCS #7) ---- */

/* Encrypts with a fresh random key and IV, which it writes to keyBuffer (keyLength bytes, 32 for AES-256) and
 * ivBuffer (ivLength bytes, 16). *outLength holds the capacity of out on entry, which must be at least the padded
 * length 16 * (inLength / 16 + 1), and the encrypted length on return. 1 for a null argument, a capacity of 0 or
 * a capacity too small (then *outLength is 0); an input length of 0 gives an empty result (out[0] and *outLength
 * 0, result 0); else the random or cipher call's code (*outLength 0 on failure). */
COMMONLIB_API uint32_t KELTO_CommonEncrypt(const uint8_t* in, uint32_t inLength, uint8_t* keyBuffer,
                                           uint32_t keyLength, uint8_t* ivBuffer, uint32_t ivLength, uint8_t* out,
                                           uint32_t* outLength);
/* Decrypts what KELTO_CommonEncrypt made. *outLength holds the capacity of out on entry and the plaintext length
 * on return. 1, with nothing written, for a null argument or a capacity below inLength; an input length of 0 gives
 * an empty result (out[0] and *outLength 0, result 0); a bad length, key or padding fails with the security
 * family's code, *outLength 0 and no plaintext left in out. */
COMMONLIB_API uint32_t KELTO_CommonDecrypt(const uint8_t* in, uint32_t inLength, const uint8_t* key,
                                           uint32_t keyLength, const uint8_t* iv, uint32_t ivLength, uint8_t* out,
                                           uint32_t* outLength);
/* KELTO_CommonEncrypt into the record: its data is the output, its dataLength the capacity on entry and the
 * encrypted length on return, its key and iv receive the fresh key and IV. 1 for a null record. */
COMMONLIB_API uint32_t KELTO_CommonEncryptEx(const uint8_t* in, uint32_t inLength, KELTO_COMMON_CRYPT_S* record);
/* KELTO_CommonDecrypt of the record's data and length with its key and IV; *outLength is in/out as there. 1 for a
 * null record. */
COMMONLIB_API uint32_t KELTO_CommonDecryptEx(const KELTO_COMMON_CRYPT_S* record, uint8_t* out, uint32_t* outLength);

/* ---- Key derivation ---- */

/* Kept for compatibility: it derived from a password built into the library, which no caller may rely on. Refuses
 * every call with 0x73010021 (the security family's argument error) and writes zeros over keyLength bytes of key;
 * use kelto_pkcs5_derivekey_ex with the caller's password. */
COMMONLIB_API uint32_t kelto_pkcs5_derivekey(const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                                             uint32_t keyLength, uint8_t* key);
/* PBKDF2 with HMAC-SHA-256 (PKCS5_deriveKey) of the password and salt into keyLength bytes of key; iterations of 0
 * or less mean 2048. The result of PKCS5_deriveKey: 0, 0x73010021 for a null pointer, an empty password or salt or a
 * key length of 0, 0x7301002C for a key longer than 65,535 bytes. On failure the key buffer is wiped. */
COMMONLIB_API uint32_t kelto_pkcs5_derivekey_ex(const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                                                uint32_t keyLength, const uint8_t* password, uint32_t passwordLength,
                                                uint8_t* key);

/* ---- Hexadecimal text ---- */

/* Fills count bytes of out from successive pairs of hexadecimal digits of hex (hexLength characters); a byte whose
 * pair is missing or not two hexadecimal digits is 0. Null hex counts as an empty text; null out does nothing. */
COMMONLIB_API void kelto_cvt_bin(const char* hex, uint32_t hexLength, uint8_t* out, uint32_t count);
/* Writes count bytes as lower-case hexadecimal pairs into the zero-terminated text (capacity bytes). A capacity
 * below 2 * count + 1 or a null input leaves the text empty (when it has room for the terminator). */
COMMONLIB_API void kelto_cvt_hex(const uint8_t* bytes, uint32_t count, char* text, uint32_t capacity);

/* ---- Log sink ---- */

/* Sets the function that receives the library's log lines (null: none, the default). Any thread. */
COMMONLIB_API void QEN_ENCRYPT_RegisterLogFunc(QEN_ENCRYPT_LOG_FUNC function);
/* Formats at most 511 characters and hands the line to the log sink when one is set. */
COMMONLIB_API void encrypt_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
