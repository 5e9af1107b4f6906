#ifndef TAMSEC_SSL_TAMSEC_SSL_H
#define TAMSEC_SSL_TAMSEC_SSL_H
/*
 * The security family's TLS library, client side, over OpenSSL's libssl. Handles are opaque; nothing of OpenSSL
 * shows here. Every call that drives the TLS engine clears OpenSSL's error queue first, so SSL_getError and
 * SSL_getLastError describe that call only.
 *
 * Protocol versions: the context's option word (SSL_ctxCtrl command 32) switches protocols off with the bits
 * below; the layer turns the word into a lowest and a highest version (a protocol between two allowed ones is
 * allowed too). TLS 1.3 has no bit: it is allowed together with TLS 1.2. The system's OpenSSL policy (lowest
 * version, security level) still applies on top and refuses what it refuses.
 *
 * Threads: a context is built by one thread and then shared read-only; a connection is used by one thread at a
 * time. The library guards its own shared state (the locking callbacks are kept but not needed).
 */
#include <stddef.h>
#include <stdint.h>

#include "sec_x509.h"

#define TAMSEC_SSL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. */
typedef struct TAMSEC_SSL_METHOD_S TAMSEC_SSL_METHOD_S;
typedef struct TAMSEC_SSL_CTX_S TAMSEC_SSL_CTX_S;
typedef struct TAMSEC_SSL_S TAMSEC_SSL_S;
typedef struct TAMSEC_SSL_SESSION_S TAMSEC_SSL_SESSION_S;
typedef struct TAMSEC_X509_STORE_S TAMSEC_X509_STORE_S;

/* The library's copy of a certificate: the certificate itself first, then the library's own form. */
typedef struct {
    X509_CERT_S* pstCert;
    void* pvNative;
} X509_CERT_EXTENDED_S;

/* Option bits of the option word (command 32): each switches one protocol off. */
#define TAMSEC_SSL_OP_NO_SSLv2 0x01000000u
#define TAMSEC_SSL_OP_NO_SSLv3 0x02000000u
#define TAMSEC_SSL_OP_NO_TLSv1 0x04000000u
#define TAMSEC_SSL_OP_NO_TLSv1_1 0x80000000u
#define TAMSEC_SSL_OP_NO_TLSv1_2 0x00000400u
/* SSL_ctxCtrl command that sets the option word. */
#define TAMSEC_SSL_CTRL_OPTIONS 32

/* SSL_getError values. */
#define TAMSEC_SSL_ERROR_NONE 0
#define TAMSEC_SSL_ERROR_SSL 1
#define TAMSEC_SSL_ERROR_WANT_READ 2
#define TAMSEC_SSL_ERROR_WANT_WRITE 3
#define TAMSEC_SSL_ERROR_WANT_X509_LOOKUP 4
#define TAMSEC_SSL_ERROR_SYSCALL 5
#define TAMSEC_SSL_ERROR_ZERO_RETURN 6
/* The peer ended the stream without the close alert: nothing tells whether data was cut off. */
#define TAMSEC_SSL_ERROR_EOF 7

/* TAMSEC_SSL_state once the handshake is complete. */
#define TAMSEC_SSL_ST_OK 3

/* Locking callback: mode bit 1 locks (for writing with bit 8, else for reading), bit 2 unlocks lock n (0..17). */
typedef void (*TAMSEC_SSL_LOCKING_CB)(int mode, int n, const char* file, int line);
/* Thread identity callback. */
typedef unsigned long (*TAMSEC_SSL_ID_CB)(void);

/* ---- Process ------------------------------------------------------------------------------------------------ */

/* Starts the library; 1 when started (again 1 on later calls), 0 when OpenSSL cannot start.
 * WARNING: ignores SIGPIPE for the process when it still has the default action, so that a write to a closed
 * connection fails instead of ending the process. */
TAMSEC_SSL_API int SSL_libraryInit(void);
/* The last OpenSSL error code of the calling thread's last library call; 0 when that call raised none. */
TAMSEC_SSL_API unsigned long SSL_getLastError(void);
/* Writes OpenSSL's text for an error code (from SSL_getLastError) into buffer (size bytes, always terminated when
 * size > 0); nothing for null or 0. */
TAMSEC_SSL_API void SSL_errorText(unsigned long code, char* buffer, size_t size);
/* Keeps the callback; OpenSSL guards its own state, so it is never called. Null is accepted. */
TAMSEC_SSL_API void SSL_setLockingCallback(TAMSEC_SSL_LOCKING_CB callback);
/* Keeps the callback; never called (see SSL_setLockingCallback). Null is accepted. */
TAMSEC_SSL_API void SSL_setIdCallback(TAMSEC_SSL_ID_CB callback);
/* Process-wide switch: with flag 1, every CA certificate of a verified chain must carry a key-usage extension
 * (allowing certificate signing); 0 switches the check off (OpenSSL still checks a key usage that is present).
 * 0 on success, -1 for any other flag. Applies to handshakes that start afterwards. */
TAMSEC_SSL_API int SSL_setCAKeyUsageMandatoryCheck(int flag);

/* ---- Contexts ----------------------------------------------------------------------------------------------- */

/* The client method (static; never freed); null only when OpenSSL gives none. */
TAMSEC_SSL_API const TAMSEC_SSL_METHOD_S* SSL_clientMethod(void);
/* A new client context (verify mode 0, depth 10, TLS 1.2 and later, partial writes and moving write buffers
 * accepted); null for a null method or no memory. Free with SSL_ctxFree. */
TAMSEC_SSL_API TAMSEC_SSL_CTX_S* SSL_ctxNew(const TAMSEC_SSL_METHOD_S* method);
/* Frees the context, its store and its password (wiped); connections made from it keep their own reference.
 * Null is ignored. */
TAMSEC_SSL_API void SSL_ctxFree(TAMSEC_SSL_CTX_S* ctx);
/* Keeps a copy of the password (opens encrypted key files); 1, or 0 for a null argument or no memory. */
TAMSEC_SSL_API int SSL_ctxSetDefaultPasswd_cb(TAMSEC_SSL_CTX_S* ctx, const char* password);
/* The password kept by SSL_ctxSetDefaultPasswd_cb (owned by the context), or null. */
TAMSEC_SSL_API const char* SSL_ctxGetDefaultPasswd(const TAMSEC_SSL_CTX_S* ctx);
/* Loads the client certificate chain from a PEM file: 1 loaded; 0 the file or its certificates are unusable;
 * -1 for a null argument. */
TAMSEC_SSL_API int SSL_ctxUseCertificateChainFile(TAMSEC_SSL_CTX_S* ctx, const char* path);
/* Loads the client private key (type 1 PEM, 2 DER; an encrypted key opens with the kept password): 1 loaded;
 * 0 unreadable, wrong password or not matching the certificate; -1 for a null argument or another type. */
TAMSEC_SSL_API int SSL_ctxUsePrivateKeyFile(TAMSEC_SSL_CTX_S* ctx, const char* path, int type);
/* Verify mode 0 (the server is not checked) or 1 (chain checked against the store; a failed check fails the
 * handshake). callback must be null (no callback form is offered). 1, or 0 for a bad argument. */
TAMSEC_SSL_API int SSL_ctxSetVerify(TAMSEC_SSL_CTX_S* ctx, int mode, void* callback);
/* Largest chain depth verified (negative is taken as 0). Null is ignored. */
TAMSEC_SSL_API void SSL_ctxSetVerifyDepth(TAMSEC_SSL_CTX_S* ctx, int depth);
/* Cipher suites in order of preference, each 0x03000000 + the two-byte TLS suite number. Suites this OpenSSL does
 * not know or does not offer are left out; TLS 1.3 suites (0x1301..) go to TLS 1.3, the others to TLS 1.2 and
 * earlier. 1 when at least one suite was taken; 0 when none (the context keeps its earlier list) or for a bad
 * argument (null array with a non-zero count). */
TAMSEC_SSL_API int SSL_ctxSetCipherList(TAMSEC_SSL_CTX_S* ctx, const uint32_t* suites, uint32_t count);
/* Command 32 sets the option word (TAMSEC_SSL_OP_* bits; unknown bits are kept but mean nothing) and returns it;
 * the versions it leaves are applied as described above. Any other command returns 0 and changes nothing.
 * arg must be null. */
TAMSEC_SSL_API long SSL_ctxCtrl(TAMSEC_SSL_CTX_S* ctx, int command, long value, void* arg);
/* Clears TAMSEC_SSL_OP_NO_TLSv1_2 from the option word, allowing TLS 1.2 (and 1.3). Null is ignored. */
TAMSEC_SSL_API void TAMSEC_SSL_ctxEnableTLS12(TAMSEC_SSL_CTX_S* ctx);
/* The context's certificate store (owned by the context), or null for null. */
TAMSEC_SSL_API TAMSEC_X509_STORE_S* SSL_ctxGetCertStore(TAMSEC_SSL_CTX_S* ctx);

/* ---- Certificates and the store ----------------------------------------------------------------------------- */

/* The library's copy of a certificate (its own reference to cert, plus OpenSSL's form made from
 * X509_encodeCert's bytes); null for null, a certificate that does not encode, or no memory. */
TAMSEC_SSL_API X509_CERT_EXTENDED_S* X509_createCertExtnd(X509_CERT_S* cert);
/* Adds the certificate to the store: 1 added, 0 refused (bad argument or OpenSSL's refusal), -1 the same
 * certificate is already in the store. The store takes its own reference; the caller still frees the copy. */
TAMSEC_SSL_API int X509_storeAddCert(TAMSEC_X509_STORE_S* store, X509_CERT_EXTENDED_S* cert);
/* Frees a copy made by X509_createCertExtnd or SSL_getPeerCertificate. Null is ignored. */
TAMSEC_SSL_API void X509_freeCertExtended(X509_CERT_EXTENDED_S* cert);

/* ---- Connections -------------------------------------------------------------------------------------------- */

/* A new client connection of the context (which it keeps alive); null for null or no memory. */
TAMSEC_SSL_API TAMSEC_SSL_S* TAMSEC_SSL_new(TAMSEC_SSL_CTX_S* ctx);
/* Frees the connection (without sending a close alert). Null is ignored. */
TAMSEC_SSL_API void TAMSEC_SSL_free(TAMSEC_SSL_S* ssl);
/* Attaches the socket (owned by the caller; blocking or not); 1, or 0 for a bad argument. */
TAMSEC_SSL_API int SSL_setSockId(TAMSEC_SSL_S* ssl, int socket);
/* Sends this host name as the server name (SNI); 1, or 0 for a bad argument. Address literals must not be given
 * (TLS sends names only). */
TAMSEC_SSL_API int SSL_setServerName(TAMSEC_SSL_S* ssl, const char* hostName);
/* With verify mode 1, the server certificate must also match this host name or IP address literal (OpenSSL's
 * host and address checks); a mismatch fails the handshake with verify result 62 or 64. 1, or 0 for a bad
 * argument. */
TAMSEC_SSL_API int SSL_setVerifyName(TAMSEC_SSL_S* ssl, const char* hostOrAddress);
/* Offers a session of an earlier connection for resumption (take it only from a connection of the same context);
 * 1, or 0 for a bad argument. */
TAMSEC_SSL_API int SSL_setSession(TAMSEC_SSL_S* ssl, TAMSEC_SSL_SESSION_S* session);
/* 3 (TAMSEC_SSL_ST_OK) once the handshake is complete, 1 before; -1 for null. */
TAMSEC_SSL_API int TAMSEC_SSL_state(const TAMSEC_SSL_S* ssl);
/* One step of the client handshake: 1 when it completes, else 0 or -1 (see SSL_getError). */
TAMSEC_SSL_API int TAMSEC_SSL_connect(TAMSEC_SSL_S* ssl);
/* The outcome of the connection's last call that gave result: TAMSEC_SSL_ERROR_* (6 the peer closed TLS,
 * 2/3 wants reading/writing, 7 the stream ended without the close alert, 5 socket error, 1 protocol or
 * verification failure). Called on the thread of that call, before another call on the connection. */
TAMSEC_SSL_API int SSL_getError(const TAMSEC_SSL_S* ssl, int result);
/* Up to length decrypted bytes; the count, or 0/-1 (see SSL_getError). */
TAMSEC_SSL_API int TAMSEC_SSL_read(TAMSEC_SSL_S* ssl, void* buffer, int length);
/* Writes up to length bytes; the count written (may be less than length), or 0/-1 (see SSL_getError). A write
 * that wanted the socket may be repeated from another buffer holding the same bytes. */
TAMSEC_SSL_API int TAMSEC_SSL_write(TAMSEC_SSL_S* ssl, const void* buffer, int length);
/* As TAMSEC_SSL_read but keeps the bytes for the next read. */
TAMSEC_SSL_API int TAMSEC_SSL_peek(TAMSEC_SSL_S* ssl, void* buffer, int length);
/* Decrypted bytes waiting in the connection; 0 for null. */
TAMSEC_SSL_API int TAMSEC_SSL_pending(const TAMSEC_SSL_S* ssl);
/* Sends the close alert (no wait for the peer's); 1 or 0 done, -1 failure. */
TAMSEC_SSL_API int TAMSEC_SSL_shutdown(TAMSEC_SSL_S* ssl);
/* The verification result (0 = accepted, else OpenSSL's X509_V_ERR_* number); 50 for null. */
TAMSEC_SSL_API long SSL_getVerifyResult(const TAMSEC_SSL_S* ssl);
/* A new copy of the server certificate (free with X509_freeCertExtended); null when there is none or this
 * system's decoder refuses it. */
TAMSEC_SSL_API X509_CERT_EXTENDED_S* SSL_getPeerCertificate(const TAMSEC_SSL_S* ssl);
/* The connection's session, owned by the connection (null when there is none); keep it beyond the connection
 * only with SSL_sessionUpRef. */
TAMSEC_SSL_API TAMSEC_SSL_SESSION_S* SSL_getSession(const TAMSEC_SSL_S* ssl);
/* 1 when the handshake resumed an offered session, else 0. */
TAMSEC_SSL_API int SSL_sessionReused(const TAMSEC_SSL_S* ssl);
/* Takes a reference to the session; 1, or 0 for null. */
TAMSEC_SSL_API int SSL_sessionUpRef(TAMSEC_SSL_SESSION_S* session);
/* Releases a reference taken with SSL_sessionUpRef. Null is ignored. */
TAMSEC_SSL_API void SSL_sessionFree(TAMSEC_SSL_SESSION_S* session);
/* The negotiated protocol ("TLSv1.2", "TLSv1.3"); "" before the handshake or for null. */
TAMSEC_SSL_API const char* SSL_getVersionName(const TAMSEC_SSL_S* ssl);
/* The negotiated cipher suite (0x03000000 + its number); 0 before the handshake or for null. */
TAMSEC_SSL_API uint32_t SSL_getCipherId(const TAMSEC_SSL_S* ssl);

#ifdef __cplusplus
}
#endif

#endif
