// Stored passwords: the encrypted forms of the proxy and TLS records and the cipher calls behind them.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "commonlib/kelto_crypt.h"
#include "http_pwd_internal.h"
#include "httptrans/http_log.h"
#include "httptrans/kelto_http_pwd.h"

namespace {

// Every cipher call in this file passes this value, so encryption and decryption agree; changing
// it would leave records already stored undecryptable.
constexpr uint32_t kCipher = 0;  // AES-256-CBC, PKCS #7

uint32_t paddedLength(uint32_t length) {
    // PKCS #7 adds 1 to 16 bytes even to a full block, so 0 and 15 both give 16, while 16 gives
    // 32.
    return 16 * (length / 16 + 1);
}

// Copies a NUL-terminated text into a field of size bytes, cut to fit.
void copyText(char* out, size_t size, const char* in) {
    // Stopping at size - 1 keeps a byte for the terminator: 20 characters going into a 16-byte
    // field leave 15 and the NUL. The size must be at least 1, or the subtraction wraps.
    const size_t length = strnlen(in, size - 1);
    std::memcpy(out, in, length);
    out[length] = '\0';
}

// Fills key and IV with random bytes; 0, or the two results or-ed (logged).
uint32_t drawKeyAndIv(uint8_t* key, uint32_t keyLength, uint8_t* iv, uint32_t ivLength) {
    // Both draws run even when the first fails, so the returned value can mix two codes: 4 and 1
    // come back as 5.
    const uint32_t keyResult = KELTO_CPYPT_RealRandom(key, keyLength);
    const uint32_t ivResult = KELTO_CPYPT_RealRandom(iv, ivLength);
    if (keyResult != 0 || ivResult != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "Get RealRandom failed, errno is %d.", static_cast<int>(keyResult | ivResult));
        return keyResult | ivResult;
    }
    return 0;
}

// The password of a plain record: its length, or 1 when the field holds no terminator.
bool fieldLength(const char* field, size_t size, uint32_t* length) {
    const size_t n = strnlen(field, size);
    // Reaching size means no NUL was found. The result is then false and *length stays untouched;
    // "secret" in an 8-byte field gives true and 6.
    if (n == size) {
        return false;
    }
    *length = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

// Encrypts under a key and IV drawn afresh on each call and stored in the record itself, which is
// where http_decrypt finds them. A null text is accepted only with length 0. After any non-zero
// result, treat the record as holding no password, because the key may already have been replaced.
uint32_t http_encrypt(const char* text, uint32_t length, kelto_http_enc_pwd* out) {
    if ((text == nullptr && length != 0) || out == nullptr) {
        return 1;
    }
    const uint32_t drawn = drawKeyAndIv(out->key, sizeof(out->key), out->iv, sizeof(out->iv));
    if (drawn != 0) {
        return drawn;
    }
    // Refused, never cut: a shorter password than the user gave would fail later in a way nobody could explain.
    if (paddedLength(length) > sizeof(out->cipher)) {
        return 1;
    }
    // Goes in as the capacity of the cipher field and comes back as the number of bytes written,
    // which becomes cipher_len.
    uint32_t cipherLength = sizeof(out->cipher);
    const uint32_t rc = KELTO_CPYPT_Encrypt(kCipher, out->key, sizeof(out->key), out->iv, sizeof(out->iv),
                                            reinterpret_cast<const uint8_t*>(text != nullptr ? text : ""), length,
                                            out->cipher, &cipherLength);
    if (rc != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "KELTO_CPYPT_Encrypt error: %u", rc);
        return rc;
    }
    out->cipher_len = cipherLength;
    return 0;
}

// On entry *size is the capacity of text, terminator included; on success it becomes the length
// without the terminator. On failure neither text nor *size is changed.
uint32_t http_decrypt(const kelto_http_enc_pwd* in, char* text, uint32_t* size) {
    if (in == nullptr || text == nullptr || size == nullptr) {
        return 1;
    }
    // A record whose length field was never set or is damaged is not read past its buffer.
    const uint32_t cipherLength = in->cipher_len <= sizeof(in->cipher) ? in->cipher_len : 0;
    // Padding makes the plain text shorter than the cipher text, so a buffer of the cipher's
    // length is enough. One byte is requested for an empty record because malloc(0) may return
    // null, which would look like a lack of memory.
    auto* plain = static_cast<uint8_t*>(std::malloc(cipherLength != 0 ? cipherLength : 1));
    if (plain == nullptr) {
        return 1;
    }
    uint32_t plainLength = 0;
    uint32_t rc = KELTO_CPYPT_Decrypt(kCipher, in->key, sizeof(in->key), in->iv, sizeof(in->iv), in->cipher,
                                      cipherLength, plain, &plainLength);
    if (rc == 0) {
        // The strict comparison keeps room for the terminator: with a size of 32, 31 bytes fit and
        // 32 are refused.
        if (plainLength < *size) {
            std::memcpy(text, plain, plainLength);
            text[plainLength] = '\0';
            *size = plainLength;
        } else {
            rc = 1;
        }
        // Wipes the password before the heap gets the buffer back, also when it did not fit the
        // caller's field. OPENSSL_cleanse is used because a plain memset before free may be
        // optimized away.
        OPENSSL_cleanse(plain, plainLength);
    }
    std::free(plain);
    return rc;
}

// Here key and iv are outputs, filled with random bytes that the caller must keep for
// HTTPTRANS_Decrypt. *cipherLength must hold the buffer's capacity on entry; 20 bytes of text need
// 32.
extern "C" uint32_t HTTPTRANS_Encrypt(const uint8_t* text, uint32_t length, uint8_t* key, uint32_t keyLength,
                                      uint8_t* iv, uint32_t ivLength, uint8_t* cipher, uint32_t* cipherLength) {
    if ((text == nullptr && length != 0) || key == nullptr || iv == nullptr || cipher == nullptr ||
        cipherLength == nullptr) {
        return 1;
    }
    const uint32_t drawn = drawKeyAndIv(key, keyLength, iv, ivLength);
    if (drawn != 0) {
        return drawn;
    }
    if (*cipherLength < paddedLength(length)) {
        return 1;
    }
    const uint8_t empty = 0;
    return KELTO_CPYPT_Encrypt(kCipher, key, keyLength, iv, ivLength, text != nullptr ? text : &empty, length,
                               cipher, cipherLength);
}

extern "C" uint32_t HTTPTRANS_Decrypt(const uint8_t* cipher, uint32_t length, const uint8_t* key,
                                      uint32_t keyLength, const uint8_t* iv, uint32_t ivLength, uint8_t* text,
                                      uint32_t* textLength) {
    return KELTO_CPYPT_Decrypt(kCipher, key, keyLength, iv, ivLength, cipher, length, text, textLength);
}

// Only the password is encrypted; address, port and user name are copied as they are. They are
// written before the password is checked, so a failure can leave the record partly filled.
extern "C" uint32_t kelto_http_encrypt_proxy_param(const kelto_http_proxy_param* plain,
                                                   kelto_http_enc_proxy_param* encrypted) {
    if (plain == nullptr || encrypted == nullptr) {
        return 1;
    }
    copyText(encrypted->ip, sizeof(encrypted->ip), plain->ip);
    encrypted->port = plain->port;
    copyText(encrypted->username, sizeof(encrypted->username), plain->username);
    uint32_t length = 0;
    if (!fieldLength(plain->password, sizeof(plain->password), &length)) {
        return 1;
    }
    return http_encrypt(plain->password, length, &encrypted->password);
}

// Reverses kelto_http_encrypt_proxy_param. On success plain holds the password in clear, and
// wiping it is left to the caller.
extern "C" uint32_t kelto_http_decrypt_proxy_param(const kelto_http_enc_proxy_param* encrypted,
                                                   kelto_http_proxy_param* plain) {
    if (plain == nullptr || encrypted == nullptr) {
        return 1;
    }
    copyText(plain->ip, sizeof(plain->ip), encrypted->ip);
    plain->port = encrypted->port;
    copyText(plain->username, sizeof(plain->username), encrypted->username);
    uint32_t size = sizeof(plain->password);
    return http_decrypt(&encrypted->password, plain->password, &size);
}

extern "C" uint32_t kelto_http_encrypt_tls_param(const kelto_http_tls_param* plain,
                                                 kelto_http_enc_tls_param* encrypted) {
    if (plain == nullptr || encrypted == nullptr) {
        return 1;
    }
    copyText(encrypted->ca_cert_path, sizeof(encrypted->ca_cert_path), plain->ca_cert_path);
    copyText(encrypted->client_cert_path, sizeof(encrypted->client_cert_path), plain->client_cert_path);
    copyText(encrypted->client_key_path, sizeof(encrypted->client_key_path), plain->client_key_path);
    encrypted->tls_mode = plain->tls_mode;
    encrypted->vertfy_server_mode = plain->vertfy_server_mode;
    uint32_t length = 0;
    // An unterminated password field is refused here, so http_encrypt never gets a length that
    // runs past it.
    if (!fieldLength(plain->client_key_pwd, sizeof(plain->client_key_pwd), &length)) {
        return 1;
    }
    return http_encrypt(plain->client_key_pwd, length, &encrypted->client_key_pwd);
}

extern "C" uint32_t kelto_http_decrypt_tls_param(const kelto_http_enc_tls_param* encrypted,
                                                 kelto_http_tls_param* plain) {
    if (plain == nullptr || encrypted == nullptr) {
        return 1;
    }
    copyText(plain->ca_cert_path, sizeof(plain->ca_cert_path), encrypted->ca_cert_path);
    copyText(plain->client_cert_path, sizeof(plain->client_cert_path), encrypted->client_cert_path);
    copyText(plain->client_key_path, sizeof(plain->client_key_path), encrypted->client_key_path);
    plain->tls_mode = encrypted->tls_mode;
    plain->vertfy_server_mode = encrypted->vertfy_server_mode;
    // Serves as the capacity for http_decrypt; the length it returns is dropped, since the
    // terminator marks the end.
    uint32_t size = sizeof(plain->client_key_pwd);
    return http_decrypt(&encrypted->client_key_pwd, plain->client_key_pwd, &size);
}
