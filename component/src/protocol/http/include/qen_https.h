#ifndef QEN_HTTPS_H
#define QEN_HTTPS_H
/*
 * The TLS part of the HTTPS client: starting the TLS layer, control parameter sets (QEN_HTTPS_*), the socket
 * wrappers (HTTPS_*) that add TLS to sockets registered as TLS sockets and pass every other socket straight to the
 * system, and the three process-wide tables behind them (TLS sockets SSLSOC_*, per-host sets URLCTL_*, TLS
 * sessions SSLSES_*).
 *
 * Result codes: 0 success, 0x2201xxxx below. The wrappers keep the system calls' conventions (-1 with the system
 * error) unless stated.
 *
 * Threads: QEN_HTTPS_Init is called once from one thread before anything else. A set is built and finalised by one
 * thread and only read afterwards; it is destroyed after the last connection that uses it has closed. The tables
 * have their own locks; the TLS socket table's lock is held across the TLS calls on a connection.
 *
 * Descriptors: the sets given to HTTPS_Select hold descriptors 0 to 1,023 only; HTTPS_Socket and SSLSOC_AddSocket
 * refuse higher ones.
 */
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <kelto_os_socket.h>
#include <sec_x509.h>
#include <tamsec_ssl/tamsec_ssl.h>

#ifndef QEN_HTTP_API
#define QEN_HTTP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes of the TLS layer ---- */
#define QEN_HTTPS_ERR_PARA 0x22010001u          /* invalid parameter, socket not in the table */
#define QEN_HTTPS_ERR_LIB_INIT 0x22010002u      /* the TLS library failed to start */
#define QEN_HTTPS_ERR_NO_MEMORY 0x22010003u     /* out of memory, or a URL that cannot be parsed */
#define QEN_HTTPS_ERR_FINALISED 0x22010004u     /* the set is already finalised */
#define QEN_HTTPS_ERR_NOT_FINAL 0x22010005u     /* the set is not finalised; no usable set for a TLS socket */
#define QEN_HTTPS_ERR_NOT_INIT 0x22010006u      /* the TLS layer (or its table) is not initialised */
#define QEN_HTTPS_ERR_NOT_FOUND 0x22010008u     /* no parameter set or session found */
#define QEN_HTTPS_ERR_METHOD 0x22010009u        /* the TLS library gave no client method */
#define QEN_HTTPS_ERR_CTX 0x2201000Au           /* creating the TLS context failed */
#define QEN_HTTPS_ERR_CHAIN_M1 0x2201000Bu      /* loading the certificate chain failed (library result -1) */
#define QEN_HTTPS_ERR_CHAIN_0 0x2201000Cu       /* loading the certificate chain failed (library result 0) */
#define QEN_HTTPS_ERR_KEY_M1 0x2201000Du        /* loading the private key failed (library result -1) */
#define QEN_HTTPS_ERR_KEY_0 0x2201000Eu         /* loading the private key failed (library result 0) */
#define QEN_HTTPS_ERR_PASSWORD 0x2201000Fu      /* setting the key password failed */
#define QEN_HTTPS_ERR_CA 0x22010010u            /* loading the trusted CA certificate(s) failed */
#define QEN_HTTPS_ERR_VERIFY 0x22010011u        /* setting the verify mode failed */
#define QEN_HTTPS_ERR_CIPHER 0x22010012u        /* setting the cipher list failed */
#define QEN_HTTPS_ERR_URL_FULL 0x22010013u      /* the URL-control table is full */
#define QEN_HTTPS_ERR_SOCK_FULL 0x22010014u     /* the TLS socket table is full */
#define QEN_HTTPS_ERR_DIR 0x22010015u           /* the CA directory cannot be opened */
#define QEN_HTTPS_ERR_MUTEX 0x22010016u         /* a lock of the layer cannot be made */
#define QEN_HTTPS_ERR_EXISTS 0x22010017u        /* an entry already exists */
#define QEN_HTTPS_ERR_CA_LIST 0x2200000Bu       /* storing the CA files of a directory failed (none found) */

/* ---- Control parameter sets ---- */

/* Protocol bits of usSslVersion. */
#define QEN_HTTPS_SSLV2 0x01u
#define QEN_HTTPS_SSLV3 0x02u
#define QEN_HTTPS_TLSV10 0x04u
#define QEN_HTTPS_TLSV11 0x08u
#define QEN_HTTPS_TLSV12 0x10u

/* Certificate file types. */
#define QEN_HTTPS_FILE_PEM 1u
#define QEN_HTTPS_FILE_DER 2u
#define QEN_HTTPS_FILE_PFX 4u

/* One trusted CA file (260 bytes). */
typedef struct tagQEN_HTTPS_CA_FILE_S {
    char acFileName[256];
    uint32_t ulFileType;
} QEN_HTTPS_CA_FILE_S;

/* Server check run after a handshake in verify mode 1: (server certificate, the socket's user value) -> 0
 * accepts, anything else refuses. */
typedef uint32_t (*QEN_HTTPS_VERIFY_FUNC)(X509_CERT_S* certificate, void* userData);

/* A control parameter set: made by QEN_HTTPS_CreateCtlPara, owned by the caller until QEN_HTTPS_DestroyCtlPara.
 * Every text is a copy owned by the set. ulState 1 = finalised (pstSslCtx exists). */
typedef struct tagQEN_HTTPS_CTL_PARA_S {
    uint32_t ulState;
    uint16_t usSslVersion;
    char* pcCertChainFile;
    uint32_t ulCertChainType;
    char* pcPrivateKeyFile;
    uint32_t ulPrivateKeyType;
    char* pcKeyPassword;
    char* pcTrustCaFile;
    uint32_t ulTrustCaFileType;
    uint32_t ulVerifyMode;
    QEN_HTTPS_VERIFY_FUNC pfnVerify;
    uint32_t* pulCipherList;
    uint32_t ulCipherNum;
    TAMSEC_SSL_CTX_S* pstSslCtx;
    char* pcUrl;
    QEN_HTTPS_CA_FILE_S* pstCaFileList;
    uint32_t ulCaFileNum;
} QEN_HTTPS_CTL_PARA_S;

/* Starts the TLS library, the three tables and the library's locks on the first call; later calls only count.
 * 0, QEN_HTTPS_ERR_LIB_INIT, QEN_HTTPS_ERR_NO_MEMORY or QEN_HTTPS_ERR_MUTEX (nothing is started then). */
QEN_HTTP_API uint32_t QEN_HTTPS_Init(void);
/* 0; the layer stays started until the process ends. */
QEN_HTTP_API uint32_t QEN_HTTPS_Uninit(void);
/* The number of successful QEN_HTTPS_Init calls (0 = not started). */
QEN_HTTP_API uint32_t QEN_HTTPS_GetInitTimes(void);
/* The TLS library's last error code of the calling thread. */
QEN_HTTP_API unsigned long QEN_HTTPS_SslLibGetLastError(void);
/* Copies the version text into buffer; QEN_HTTPS_ERR_PARA for null or a length not above the text's length. */
QEN_HTTP_API uint32_t QEN_HTTPS_GetVersion(char* buffer, uint32_t length);
/* value 2 to 5 sets bit (1 << value) of the debug word, 0 clears bits 2 to 5, anything else does nothing. */
QEN_HTTP_API void QEN_HTTPS_DebugSwitchSet(uint32_t ignored, uint32_t value);
/* The debug word. */
QEN_HTTP_API uint32_t QEN_HTTPS_DebugSwitchGet(void);
/* Handshake time limit, 3 to 60 seconds (3 at start): 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t QEN_HTTPS_SetSslShakeHandTimeOut(uint32_t seconds);
/* Passes flag to the TLS library's CA key-usage switch and returns its result. */
QEN_HTTP_API int QEN_HTTPS_setCAKeyUsageMandatoryCheck(int flag);

/* The TLS terms every client of the library gets unless it sets its own: TLS 1.2 and later (QEN_HTTPS_TLSV12,
 * which lets TLS 1.3 in with it), and the default cipher order, forward secrecy with AEAD first (ECDHE with AES-GCM
 * and ChaCha20-Poly1305) and the static-RSA CBC suites behind them for peers that offer nothing else. Copies at most
 * max ids of that order into out (none with a null out) and returns how many it holds. */
QEN_HTTP_API uint32_t QEN_HTTPS_GetDefaultCipherList(uint32_t* out, uint32_t max);
/* A new editable set (the default TLS versions, everything else empty) in *set: 0, QEN_HTTPS_ERR_PARA (null) or
 * QEN_HTTPS_ERR_NO_MEMORY. */
QEN_HTTP_API uint32_t QEN_HTTPS_CreateCtlPara(QEN_HTTPS_CTL_PARA_S** set);
/* The setters: QEN_HTTPS_ERR_PARA for a null set or bad argument, QEN_HTTPS_ERR_FINALISED for a finalised set,
 * QEN_HTTPS_ERR_NO_MEMORY when a copy cannot be made (the field is then empty). Allowed versions: a non-zero mask
 * of QEN_HTTPS_TLSV10/11/12 (only the low 16 bits are looked at). */
QEN_HTTP_API uint32_t QEN_HTTPS_SetSslVersion(QEN_HTTPS_CTL_PARA_S* set, uint32_t mask);
/* Client certificate chain file (type 1, PEM). */
QEN_HTTP_API uint32_t QEN_HTTPS_SetCertificateChainFile(QEN_HTTPS_CTL_PARA_S* set, const char* path, uint32_t type);
/* Client private key file (type 1, PEM) and its password (null for none; it also opens PEM and PFX CA files). */
QEN_HTTP_API uint32_t QEN_HTTPS_SetPrivateKeyFile(QEN_HTTPS_CTL_PARA_S* set, const char* path, uint32_t type,
                                                  const char* password);
/* One trusted CA file, type 1 PEM or 2 DER. */
QEN_HTTP_API uint32_t QEN_HTTPS_SetTrustCaFile(QEN_HTTPS_CTL_PARA_S* set, const char* path, uint32_t type);
/* count (> 0) trusted CA files (each PEM, DER or PFX), copied. */
QEN_HTTP_API uint32_t QEN_HTTPS_SetTrustCaFileList(QEN_HTTPS_CTL_PARA_S* set, const QEN_HTTPS_CA_FILE_S* list,
                                                   uint32_t count);
/* The first 10 files of the directory whose names end in "pem" (any case) as the CA file list: 0,
 * QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_DIR, or QEN_HTTPS_ERR_CA_LIST when none is found or storing fails. */
QEN_HTTP_API uint32_t QEN_HTTPS_SetTrustCaFileListInDir(QEN_HTTPS_CTL_PARA_S* set, const char* directory);
/* Verify mode 0 (server not checked; logged once per connection) or 1 (chain, and the URL's host name or address
 * against the certificate). */
QEN_HTTP_API uint32_t QEN_HTTPS_SetVerifyMode(QEN_HTTPS_CTL_PARA_S* set, uint32_t mode);
/* The server check of verify mode 1 (non-null). */
QEN_HTTP_API uint32_t QEN_HTTPS_SetVerify(QEN_HTTPS_CTL_PARA_S* set, QEN_HTTPS_VERIFY_FUNC callback);
/* Cipher suites (0x03000000 + suite number) in order of preference; count 0 changes nothing. A set given none gets
 * the default order when it is finalised. */
QEN_HTTP_API uint32_t QEN_HTTPS_SetCipherList(QEN_HTTPS_CTL_PARA_S* set, const uint32_t* list, uint32_t count);
/* Builds the set's TLS context and marks it finalised: 0, QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_FINALISED,
 * 0x22010009 to 0x22010012 (see the codes), QEN_HTTPS_ERR_NO_MEMORY. On failure the set stays editable. */
QEN_HTTP_API uint32_t QEN_HTTPS_FinalCtlPara(QEN_HTTPS_CTL_PARA_S* set);
/* Makes the finalised set the default: 0, QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_NOT_INIT, QEN_HTTPS_ERR_NOT_FINAL,
 * QEN_HTTPS_ERR_EXISTS. */
QEN_HTTP_API uint32_t QEN_HTTPS_SetDefaultCtlPara(QEN_HTTPS_CTL_PARA_S* set);
/* Binds the finalised set to the URL's host: 0, QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_NOT_INIT,
 * QEN_HTTPS_ERR_NOT_FINAL, QEN_HTTPS_ERR_URL_FULL, QEN_HTTPS_ERR_NO_MEMORY (no copy, or a URL not parsed),
 * QEN_HTTPS_ERR_EXISTS (the host has a set already). */
QEN_HTTP_API uint32_t QEN_HTTPS_SetCtlParaToUrl(const char* url, QEN_HTTPS_CTL_PARA_S* set);
/* Removes every binding of the set (default and per host) and its cached sessions. Null is ignored. */
QEN_HTTP_API void QEN_HTTPS_DeleteCtlParaToUrl(QEN_HTTPS_CTL_PARA_S* set);
/* Removes the set's bindings and sessions and frees it with its context and texts (the password wiped). Null is
 * ignored. */
QEN_HTTP_API void QEN_HTTPS_DestroyCtlPara(QEN_HTTPS_CTL_PARA_S* set);

/* ---- Socket wrappers ---- */

/* Socket option level and names of the wrappers. */
#define QEN_HTTPS_SOL 0xFFFF
#define QEN_HTTPS_SO_URL 0xFFFF0001u
#define QEN_HTTPS_SO_USERDATA 0xFFFF0002u
#define QEN_HTTPS_SO_SSL 0xFFFF0003u
#define QEN_HTTPS_SO_PROXY 0xFFFF0004u
#define QEN_HTTPS_SO_PROXY_DONE 0xFFFF0005u
#define QEN_HTTPS_SO_SSL_OK 0xFFFF0006u
#define QEN_HTTPS_SO_SSL_FAIL 0xFFFF0007u

/* State bits of a TLS socket. */
#define QEN_HTTPS_E_SOCKET_USED 0x0001u
#define QEN_HTTPS_E_SOCKET_SSL 0x0002u
#define QEN_HTTPS_E_SOCKET_PROXY 0x0004u
#define QEN_HTTPS_E_SOCKET_PROXY_DONE 0x0008u
#define QEN_HTTPS_E_SOCKET_SSL_OK 0x0010u
#define QEN_HTTPS_E_SOCKET_W_WANT_R 0x0020u
#define QEN_HTTPS_E_SOCKET_W_WANT_W 0x0040u
#define QEN_HTTPS_E_SOCKET_R_WANT_R 0x0080u
#define QEN_HTTPS_E_SOCKET_R_WANT_W 0x0100u
#define QEN_HTTPS_E_SOCKET_PENDING 0x0200u
#define QEN_HTTPS_E_SOCKET_SSL_FAIL 0x0400u

/* The system's socket; -1 (EMFILE) for a descriptor above 1,023, which the wrappers' sets cannot hold. */
QEN_HTTP_API int HTTPS_Socket(int domain, int type, int protocol);
/* HTTPS_ConnectWithErr without an error word. */
QEN_HTTP_API int HTTPS_Connect(uint32_t socket, const struct sockaddr* address, socklen_t length);
/* Starts the connect; for a TLS socket also makes its TLS connection from the socket's set (its own, else its
 * host's, else the default), with SNI for a host name and the name check of verify mode 1. The connect result
 * (error word = system error when not 0), or QEN_HTTPS_ERR_NOT_FINAL when a TLS socket has no usable set. */
QEN_HTTP_API int HTTPS_ConnectWithErr(uint32_t socket, const struct sockaddr* address, socklen_t length,
                                      int* error);
/* Drives pending handshakes (setting SSL_OK or SSL_FAIL), then selects and hides readiness that carries no
 * application data: the ready count (0 at once after a handshake completed). Sets hold descriptors below 1,024. */
QEN_HTTP_API int HTTPS_Select(int count, ZORP_FD_SET_S* readSet, ZORP_FD_SET_S* writeSet, ZORP_FD_SET_S* errorSet,
                              struct timeval* timeout);
/* Bytes read; 0 when the peer sent its close alert or TLS wants more data (*sslError tells which); -1 on every
 * failure, an end of the stream without the close alert (TAMSEC_SSL_ERROR_EOF) included. *sslError (may be null)
 * receives the TLS library's error value for a TLS socket. Other sockets: the system's recv. */
QEN_HTTP_API int HTTPS_Read(uint32_t socket, void* buffer, uint32_t length, int flags, int* sslError);
/* Bytes written; 0 when TLS wants the socket first (repeat the write); -1 on failure. Other sockets: send. */
QEN_HTTP_API int HTTPS_Write(uint32_t socket, const void* data, uint32_t length, int flags);
/* Ends TLS on a TLS socket and removes its entry, then closes the socket: the close result. */
QEN_HTTP_API int HTTPS_Close(uint32_t socket);
/* Options of level QEN_HTTPS_SOL (see the names), other levels the system's: 0 or -1. */
QEN_HTTP_API int HTTPS_GetSockOpt(uint32_t socket, int level, uint32_t name, void* value, socklen_t* length);
/* As HTTPS_GetSockOpt; any length outside 2 to 1,024 is refused with -1. */
QEN_HTTP_API int HTTPS_SetSockOpt(uint32_t socket, int level, uint32_t name, const void* value, socklen_t length);

/* ---- TLS socket table (32 entries) ---- */

/* Makes the table and its recursive lock: 0, QEN_HTTPS_ERR_MUTEX, QEN_HTTPS_ERR_NO_MEMORY. */
QEN_HTTP_API uint32_t SSLSOC_init(void);
/* Frees the table with its hosts and TLS connections. */
QEN_HTTP_API void SSLSOC_destroy(void);
/* Registers a socket: 0, QEN_HTTPS_ERR_SOCK_FULL, QEN_HTTPS_ERR_PARA (above 1,023), QEN_HTTPS_ERR_NOT_INIT. */
QEN_HTTP_API uint32_t SSLSOC_AddSocket(uint32_t socket);
/* Clears the socket's entry and frees its TLS connection; nothing when not found. */
QEN_HTTP_API void SSLSOC_DelSocket(uint32_t socket);
/* 1 when the socket is registered, else 0. */
QEN_HTTP_API uint32_t SSLSOC_IsSslSocket(uint32_t socket);
/* Parses the URL into the entry's host and port: 0, QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_NO_MEMORY (unparseable). */
QEN_HTTP_API uint32_t SSLSOC_SetUrl(uint32_t socket, const char* url);
/* The entry's host (owned by the table) in *host: 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_GetUrl(uint32_t socket, char** host);
/* Stores the user value: 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_SetUserData(uint32_t socket, void* userData);
/* Reads the user value: 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_GetUserData(uint32_t socket, void** userData);
/* Replaces (and frees) the entry's TLS connection: 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_SetSsl(uint32_t socket, TAMSEC_SSL_S* ssl);
/* The entry's TLS connection (owned by the table): 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_GetSsl(uint32_t socket, TAMSEC_SSL_S** ssl);
/* The entry's state bits: 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_GetFlag(uint32_t socket, uint16_t* flag);
/* ORs bits into the state: 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_SetFlag(uint32_t socket, uint16_t bits);
/* Clears bits of the state: 0 or QEN_HTTPS_ERR_PARA. */
QEN_HTTP_API uint32_t SSLSOC_DelFlag(uint32_t socket, uint16_t bits);
/* Binds a set to the socket: 0, QEN_HTTPS_ERR_EXISTS (one is bound), QEN_HTTPS_ERR_PARA (not found). */
QEN_HTTP_API uint32_t SSLSOC_SetHnd(uint32_t socket, QEN_HTTPS_CTL_PARA_S* set);
/* The bound set: 0, or QEN_HTTPS_ERR_PARA when none is bound or the socket is not found. */
QEN_HTTP_API uint32_t SSLSOC_GetHnd(uint32_t socket, QEN_HTTPS_CTL_PARA_S** set);

/* ---- Per-host sets (entry 0 the default, 1 to 31 hosts) ---- */

/* Makes the table: 0 or QEN_HTTPS_ERR_NO_MEMORY. */
QEN_HTTP_API uint32_t URLCTL_init(void);
/* Frees the table and its hosts. */
QEN_HTTP_API void URLCTL_destroy(void);
/* Sets the default: 0, QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_EXISTS, QEN_HTTPS_ERR_NOT_INIT. */
QEN_HTTP_API uint32_t URLCTL_SetDefaultHnd(QEN_HTTPS_CTL_PARA_S* set);
/* Binds the set to the URL's host: 0, QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_URL_FULL, QEN_HTTPS_ERR_NO_MEMORY
 * (unparseable), QEN_HTTPS_ERR_EXISTS (the host has a set), QEN_HTTPS_ERR_NOT_INIT. */
QEN_HTTP_API uint32_t URLCTL_SetUrlHnd(const char* url, QEN_HTTPS_CTL_PARA_S* set);
/* The default: 0 or QEN_HTTPS_ERR_NOT_FOUND. */
QEN_HTTP_API uint32_t URLCTL_GetDefaultHnd(QEN_HTTPS_CTL_PARA_S** set);
/* The set of the URL's (or host's) host, else the default: 0, QEN_HTTPS_ERR_NO_MEMORY, QEN_HTTPS_ERR_NOT_FOUND. */
QEN_HTTP_API uint32_t URLCTL_GetHndByUrl(const char* url, QEN_HTTPS_CTL_PARA_S** set);
/* Clears every entry that holds the set. */
QEN_HTTP_API void URLCTL_RemoveHnd(QEN_HTTPS_CTL_PARA_S* set);

/* ---- TLS sessions (32 entries) ---- */

/* Makes the table: 0 or QEN_HTTPS_ERR_NO_MEMORY. */
QEN_HTTP_API uint32_t SSLSES_init(void);
/* Frees the table, its hosts and its session references. */
QEN_HTTP_API void SSLSES_destroy(void);
/* Keeps a reference to the session under the URL's host (the first free entry, else entry 0, whose reference is
 * released). An unparseable URL stores nothing. */
QEN_HTTP_API void SSLSES_SetSession(const char* url, TAMSEC_SSL_SESSION_S* session);
/* The first session kept for the URL's host (owned by the table): 0, QEN_HTTPS_ERR_PARA, QEN_HTTPS_ERR_NO_MEMORY,
 * QEN_HTTPS_ERR_NOT_FOUND, QEN_HTTPS_ERR_NOT_INIT. */
QEN_HTTP_API uint32_t SSLSES_GetSession(const char* url, TAMSEC_SSL_SESSION_S** session);

/* ---- Locking callbacks given to the TLS library ---- */

/* Makes the 18 read-write locks and gives the callbacks to the TLS library: 0, or QEN_HTTPS_ERR_MUTEX. */
QEN_HTTP_API uint32_t init_pthread_locking(void);
/* mode bit 1 locks lock n (for writing with bit 8), bit 2 unlocks it. */
QEN_HTTP_API void pthread_lock_handler(int mode, int n, const char* file, int line);
/* The calling thread's identity. */
QEN_HTTP_API unsigned long id_handler(void);

#ifdef __cplusplus
}
#endif

#endif
