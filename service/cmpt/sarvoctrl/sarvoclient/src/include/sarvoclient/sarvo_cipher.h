#ifndef SARVOCLIENT_SARVO_CIPHER_H
#define SARVOCLIENT_SARVO_CIPHER_H
/*
 * The cipher framing of the terminal's control channel: AES-256-CBC with PKCS #7 padding (the common library's
 * cipher 0) over whole frames, each ciphertext wrapped in an 8-byte envelope: "[NN]" with the two-digit serial of
 * the authentication, then the ciphertext length as unsigned 32-bit little-endian. Key and IV are the characters
 * of the authentication answer's texts, used as they are. All functions are stateless and thread-safe.
 */
#include <stdint.h>

#ifndef SARVO_API
#define SARVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the envelope's head: the serial tag and the length. */
#define SARVO_ENVELOPE_HEAD_LEN 8u

/* Ciphertext length of plainLen bytes with PKCS #7 padding: 16 * (plainLen / 16 + 1), always one to sixteen bytes
 * more; 0 when the cipher's block size is unknown or the result does not fit 32 bits. */
SARVO_API uint32_t Sarvo_GetEncryptLen(uint32_t plainLen);
/* Plain buffer size needed for cipherLen bytes of ciphertext: cipherLen. */
SARVO_API uint32_t SARVO_GetDecryptLen(uint32_t cipherLen);
/* Envelope length for cipherLen bytes of ciphertext: cipherLen + 8 (0 when that overflows). */
SARVO_API uint32_t Sarvo_GetEncodeLen(uint32_t cipherLen);
/* Ciphertext length inside an envelope of envelopeLen bytes: envelopeLen - 8, or 0 when envelopeLen is below 9. */
SARVO_API uint32_t Sarvo_GetDecodeLen(uint32_t envelopeLen);

/* Encrypts plainLen bytes into out. *outLen gives out's size and receives the ciphertext length. 1 for a null
 * argument or an out buffer smaller than Sarvo_GetEncryptLen(plainLen) (nothing written); otherwise 0 or the
 * cipher's failure code (a key other than 32 or an IV other than 16 bytes). */
SARVO_API uint32_t Sarvo_Encrypt(const uint8_t* key, uint32_t keyLen, const uint8_t* iv, uint32_t ivLen,
                                 const uint8_t* plain, uint32_t plainLen, uint8_t* out, uint32_t* outLen);
/* Decrypts cipherLen bytes into out (at least cipherLen bytes; *outLen gives its size) and sets *outLen to the
 * plain length. 1 for a null argument or an out buffer below cipherLen; otherwise 0 or the cipher's code (not
 * whole blocks, bad padding: *outLen 0 and no plain text left in out). */
SARVO_API uint32_t Sarvo_Decrypt(const uint8_t* key, uint32_t keyLen, const uint8_t* iv, uint32_t ivLen,
                                 const uint8_t* cipher, uint32_t cipherLen, uint8_t* out, uint32_t* outLen);
/* Wraps dataLen bytes into an envelope in out (*outLen: its size in, dataLen + 8 out). 1 for null or empty data,
 * a serial above 99 (it does not fit the two-digit tag) or an out buffer below dataLen + 8; else 0. */
SARVO_API uint32_t Sarvo_Encode(uint32_t serial, const uint8_t* data, uint32_t dataLen, uint8_t* out,
                                uint32_t* outLen);
/* Unwraps one envelope of envelopeLen bytes: copies the ciphertext into data (*dataLen: its size in, the
 * ciphertext length out) and sets *serial from the tag's two digits (0xFFFFFFFF when they are not digits; the tag
 * is not checked otherwise). 1 when the envelope is 8 bytes or shorter, an argument is null, the data buffer is
 * below envelopeLen - 8, or the stated length exceeds envelopeLen - 8; else 0. Bytes after the stated length are
 * not part of the envelope. */
SARVO_API uint32_t Sarvo_Decode(const uint8_t* envelope, uint32_t envelopeLen, uint32_t* serial, uint8_t* data,
                                uint32_t* dataLen);

#ifdef __cplusplus
}
#endif

#endif
