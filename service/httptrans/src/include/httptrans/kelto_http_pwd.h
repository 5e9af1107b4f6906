#ifndef HTTPTRANS_KELTO_HTTP_PWD_H
#define HTTPTRANS_KELTO_HTTP_PWD_H
/*
 * Stored passwords of the transport's callers: the proxy and TLS records in an encrypted form (AES-256-CBC with a
 * fresh random key and IV per encryption, kept beside the ciphertext), so that a caller holds them encrypted and
 * decrypts them only into short-lived plain copies for a request. The encrypted records live only in the memory
 * of the process that made them. Nothing here logs a password or key.
 */
#include <stdint.h>

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

/* TLS settings of a request: CA file, client certificate and key (PEM), key password, mode (0 encrypt without
 * verifying the server, 1 verify against the CA file, 2 client certificate without verifying the server, other
 * verify and client certificate) and host-name check (1 = also check the host name). Texts NUL-terminated. */
typedef struct {
    char ca_cert_path[512];
    char client_cert_path[512];
    char client_key_path[512];
    char client_key_pwd[256];
    uint32_t tls_mode;
    uint32_t vertfy_server_mode;
} kelto_http_tls_param;

/* Proxy of a request: host or address (empty = no proxy), port, user name and password (authentication only when
 * both are non-empty). Texts NUL-terminated. */
typedef struct {
    char ip[256];
    uint32_t port;
    char username[256];
    char password[256];
} kelto_http_proxy_param;

/* One encrypted password: ciphertext, its length, and the key and IV it was made with. */
typedef struct {
    uint8_t cipher[300];
    uint32_t cipher_len;
    uint8_t key[32];
    uint8_t iv[16];
} kelto_http_enc_pwd;

/* The proxy record with its password encrypted. */
typedef struct {
    char ip[256];
    uint32_t port;
    char username[256];
    kelto_http_enc_pwd password;
} kelto_http_enc_proxy_param;

/* The TLS record with its key password encrypted. */
typedef struct {
    char ca_cert_path[512];
    char client_cert_path[512];
    char client_key_path[512];
    kelto_http_enc_pwd client_key_pwd;
    uint32_t tls_mode;
    uint32_t vertfy_server_mode;
} kelto_http_enc_tls_param;

#ifdef __cplusplus
extern "C" {
#endif

/* Copies host, port and user name (bounded) and encrypts the password with a fresh key and IV. 0; 1 for a null
 * record or a password field without its terminator; else the random generator's or cipher's code. */
HTTPTRANS_API uint32_t kelto_http_encrypt_proxy_param(const kelto_http_proxy_param* plain,
                                                      kelto_http_enc_proxy_param* encrypted);
/* Copies host, port and user name and decrypts the password into plain->password (left untouched on failure).
 * 0; 1 for a null record or a text that does not fit; else the cipher's code (a never-encrypted record fails). */
HTTPTRANS_API uint32_t kelto_http_decrypt_proxy_param(const kelto_http_enc_proxy_param* encrypted,
                                                      kelto_http_proxy_param* plain);
/* Copies the three paths (bounded), mode and host check and encrypts the key password. Codes as for the proxy. */
HTTPTRANS_API uint32_t kelto_http_encrypt_tls_param(const kelto_http_tls_param* plain,
                                                    kelto_http_enc_tls_param* encrypted);
/* Copies the paths, mode and host check and decrypts the key password into plain->client_key_pwd (untouched on
 * failure). Codes as for the proxy. */
HTTPTRANS_API uint32_t kelto_http_decrypt_tls_param(const kelto_http_enc_tls_param* encrypted,
                                                    kelto_http_tls_param* plain);
/* Fills keyLength bytes of key and ivLength bytes of iv with random bytes and encrypts length bytes of text with
 * AES-256-CBC into cipher; *cipherLength holds the buffer's size on entry and the ciphertext's length on return.
 * 0; 1 when the buffer is below 16 * (length / 16 + 1) bytes or an argument is null; else the random generator's
 * (two results or-ed) or cipher's code. */
HTTPTRANS_API uint32_t HTTPTRANS_Encrypt(const uint8_t* text, uint32_t length, uint8_t* key, uint32_t keyLength,
                                         uint8_t* iv, uint32_t ivLength, uint8_t* cipher, uint32_t* cipherLength);
/* Decrypts length bytes of cipher with the key and IV into text (room for length bytes); *textLength receives the
 * plain length. The cipher's result (0 success). */
HTTPTRANS_API uint32_t HTTPTRANS_Decrypt(const uint8_t* cipher, uint32_t length, const uint8_t* key,
                                         uint32_t keyLength, const uint8_t* iv, uint32_t ivLength, uint8_t* text,
                                         uint32_t* textLength);

#ifdef __cplusplus
}
#endif

#endif
