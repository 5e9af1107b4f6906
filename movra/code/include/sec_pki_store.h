#ifndef TAMSEC_SEC_PKI_STORE_H
#define TAMSEC_SEC_PKI_STORE_H
/*
 * The trust store of a PKI context: trusted CA certificates kept as a tree (each CA below the CA that issued it)
 * and as a flat map (subject name, SHA-1 of the public key, CA-request flag), the cross-CA certificates, and the
 * read side over them (issuer chains of certificates and CRLs, CA request lists, chains from the local
 * certificates to a CA the peer names); and the context's cache of validated peer certificates.
 *
 * Every exported context and object function clears the calling thread's error ring first and pushes
 * (function code << 16) | reason on failure (sec_pki_error.h). Store-level functions (taking a store record) take
 * no lock: their callers hold the context's lock of that store. Context functions take the context's locks
 * (SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_CROSS_CA, SEC_PKI_LOCK_PEER_CACHE, SEC_PKI_LOCK_LOCAL_STORE) while
 * multithreading is on, in the fixed order of the lock table; walks under a read lock never move a list cursor.
 *
 * Invariants of the trusted CAs after every operation: one tree node and one map entry per CA, the entry pointing
 * to the node (the root has none); every node hangs below the CA that issued it or at the top; map entries with
 * equal subject names are adjacent; no two CAs have equal fingerprints; every walk up the parents ends at the root.
 */
#include <stdint.h>

#include "sec_crl.h"
#include "sec_list.h"
#include "sec_name.h"
#include "sec_pki_cert_key.h"
#include "sec_pki_ctx.h"
#include "sec_pki_extnd.h"
#include "sec_pki_file.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ----------------------------------------------------------------------------------------------- */

/* A node of the CA tree: the parent (null only for the root), the CA certificate (one reference; null only for
 * the root) and the children in insertion order (null until the first). */
typedef struct SEC_PKI_TREE_NODE_S {
    struct SEC_PKI_TREE_NODE_S* pstParent;
    SEC_PKI_X509_CERT_EXTND_S* pstExtndCert;
    SEC_List_S* pstChildList;
} SEC_PKI_TREE_NODE_S;

/* An entry of the CA map: the subject name (borrowed from the node's certificate), SHA-1 of the DER
 * SubjectPublicKeyInfo, the CA-request flag given at load, the CA's tree node. */
typedef struct {
    SEC_NAME_S* pstSubjectName;
    uint8_t aucPubKeyHash[20];
    int32_t iCAReqFlag;
    SEC_PKI_TREE_NODE_S* pstNode;
} SEC_PKI_TREE_MAP_S;

/* The trusted CAs: the tree's root (a node without certificate) and the map (SEC_PKI_TREE_MAP_S). */
struct SEC_PKI_CA_STORE_S {
    SEC_PKI_TREE_NODE_S* pstRootNode;
    SEC_List_S* pstCAMap;
};

/* A cached peer certificate: the cache's own copy, its SHA-1 fingerprint and the fingerprint's length (20). */
typedef struct {
    X509_CERT_S* pstCert;
    uint8_t* pucHash;
    uint32_t uiHashLen;
} SEC_PKI_PEER_CERT_S;

/* CA request types. */
#define SEC_PKI_CA_REQ_KEY_HASH 1
#define SEC_PKI_CA_REQ_SUBJECT_NAME 2
#define SEC_PKI_CA_REQ_CERT 3

/* List positions of SEC_PKI_dup_add_cert. */
#define SEC_PKI_LIST_HEAD 2
#define SEC_PKI_LIST_TAIL 3

/* ---- Trust store (trusted CAs) ----------------------------------------------------------------------------- */

/* A new empty store (root node, empty map, empty cross-CA and CRL lists); null with (27, 1001) or (27, 2004). */
TAMSEC_MOVRA_API SEC_PKI_STORE_S* SEC_PKI_store_create(void);
/* Drops every certificate reference, frees every CRL and the store; null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_free_store(SEC_PKI_STORE_S* store);

/* Adds the CA certificates of a PEM (several), DER (one) or PFX buffer (type 1, 2, 4; PFX with a password of 1 to
 * 255 bytes) to the context's trusted CAs, announced in CA request lists when caRequest is non-zero. 0 when at
 * least one was added and none was already present (the ring is then cleared: end-entity certificates are skipped
 * silently); -1 with (42, 3001) bad arguments or (42, 4006) after the reasons of the load (code 43). CAs added
 * before a failure stay. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadTrustCACertificateBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer,
                                                                 uint32_t length, uint32_t fileType,
                                                                 const uint8_t* password, uint32_t passwordLength,
                                                                 int32_t caRequest);
/* The same for a whole file: (42, 3001), (42, 4015) the file cannot be read (missing, empty), (42, 4007). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadTrustCACertificateFile(SEC_PKI_CTX_S* ctx, const char* fileName,
                                                               uint32_t fileType, const uint8_t* password,
                                                               uint32_t passwordLength, int32_t caRequest);
/* 0 when a buffer load's arguments are acceptable (context and buffer present, length not 0, a valid type, a PFX
 * password of 1 to 255 bytes), else -1; nothing pushed. */
TAMSEC_MOVRA_API int32_t SEC_PKI_loadCABuffer_input_validation(const SEC_PKI_CTX_S* ctx, const uint8_t* buffer,
                                                               uint32_t length, uint32_t fileType,
                                                               const uint8_t* password, uint32_t passwordLength);
/* As SEC_PKI_loadCABuffer_input_validation for a file name (no length). */
TAMSEC_MOVRA_API int32_t SEC_PKI_loadCAFile_input_validation(const SEC_PKI_CTX_S* ctx, const char* fileName,
                                                             uint32_t fileType, const uint8_t* password,
                                                             uint32_t passwordLength);
/* The load routine of every CA loader (isCrossCA 0: trusted CAs with their request flag; 1: cross CAs). Takes no
 * lock. Per certificate: an end entity is skipped (43, 4034), a self-signed cross CA skipped (43, 4039), one
 * already present noted (43, 4033); a refused key (43, 4001/4004), a signature above 4096 bits (43, 4025) or a
 * failed add ends the load. -1 when nothing decodes (43, 4024). Result as SEC_PKI_returnLoadResult. */
TAMSEC_MOVRA_API int32_t SEC_PKI_loadToTrustStore(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                  const uint8_t* password, uint32_t passwordLength, int32_t caRequest,
                                                  SEC_PKI_STORE_S* store, int32_t isCrossCA);
/* The checks of a CA certificate before it is stored: 0 acceptable (cache filled); 2 self-signed (cross-CA loads
 * only); -1 refused (pushes code 43 as SEC_PKI_loadToTrustStore says). */
TAMSEC_MOVRA_API int32_t SEC_PKI_loadCA_validateExtndCert(SEC_PKI_X509_CERT_EXTND_S** extnd, int32_t isCrossCA);
/* -1 when nothing was added or something was already present, else 0. */
TAMSEC_MOVRA_API int32_t SEC_PKI_returnLoadResult(int32_t added, int32_t alreadyPresent);
/* Adds a trusted CA (the store takes one reference): 1 already present by fingerprint (nothing changed), 0 added
 * (top-level CAs it issued move below it), -1 failure (the store as it was): (29, 1001), (28, 1001/4017),
 * (30, 2004/2005), (31, 2005), (32, 2004/2005), and (30, 4051) when it and a stored CA certify each other. */
TAMSEC_MOVRA_API int32_t SEC_PKI_store_add_ca_certificate(SEC_PKI_STORE_S* store, SEC_PKI_X509_CERT_EXTND_S* extnd,
                                                          int32_t caRequest);
/* Removes the trusted CA with this issuer and serial; its children become top-level CAs (after the existing
 * ones) with their subtrees. 0, or -1 with (95, 3001) or (95, 4040) "CA not found". */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxRemoveTrustedCA(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* serial);
/* 0 and a new list of X509_CERT_S copies of every trusted CA in map order (free the elements with X509_freeCert,
 * then the list record with tamsec_free after SEC_LIST_deleteAll); -1 with (108, 3001), (108, 4041) none,
 * (108, 1001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetAllTrustCA(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates);
/* Frees nothing: the free function of lists whose elements are borrowed. */
TAMSEC_MOVRA_API void SEC_PKI_Dummy_List_Free(void* element);

/* ---- Cross-CA certificates --------------------------------------------------------------------------------- */

/* Adds the CA certificates of a buffer to the context's cross-CA list (never trust anchors): as the trusted-CA
 * loader, with self-signed certificates skipped (43, 4039) and function code 75. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadTrustCrossCACertificateBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer,
                                                                      uint32_t length, uint32_t fileType,
                                                                      const uint8_t* password,
                                                                      uint32_t passwordLength);
/* The same for a file: (75, 3001), (75, 4015), (75, 4007). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadTrustCrossCACertificateFile(SEC_PKI_CTX_S* ctx, const char* fileName,
                                                                    uint32_t fileType, const uint8_t* password,
                                                                    uint32_t passwordLength);
/* Removes the first cross CA with this issuer and serial: 0, or -1 with (104, 3001), (104, 1001), (104, 3034). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxRemoveCrossCA(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* serial);
/* 0 and copies of every cross CA in load order (freed as SEC_PKI_ctxGetAllTrustCA's); -1 with (109, 3001),
 * (109, 4042) none, (109, 1001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetAllTrustCrossCA(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates);

/* ---- Retrieval --------------------------------------------------------------------------------------------- */

/* The tree node of the trusted CA that issued the certificate (first of the run of its issuer name that passes
 * SEC_PKI_X509_checkIssued), or null: (66, 3022) no CA of that name; nothing pushed when none of them issued it;
 * *error (set to 0 by the caller) -1 for a memory failure. */
TAMSEC_MOVRA_API SEC_PKI_TREE_NODE_S* SEC_PKI_GetIssuerNode(SEC_PKI_CA_STORE_S* store, SEC_PKI_X509_CERT_EXTND_S* extnd,
                                                            int32_t* error);
/* The issuing CA and its ancestors up to the top (not the certificate itself): copyMode 0 a list of extended
 * certificates with one more reference each (free with SEC_PKI_X509_freeCertExtended), otherwise X509_CERT_S
 * copies (X509_freeCert). Null: (47, 3015) no issuer; *error -1 memory failure. A parent cycle (which the store
 * never builds) ends the walk as "not found". */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_GetChain_to_TopNode_Cert(SEC_PKI_CA_STORE_S* store,
                                                              SEC_PKI_X509_CERT_EXTND_S* extnd, int32_t copyMode,
                                                              int32_t* error);
/* The same for the CA that issued a CRL (its issuer name, and its cached authority key identifier fitting the
 * CA; a CRL without one takes the first CA of that name). */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_GetChain_to_TopNode_Cert_FromCrl(SEC_PKI_CA_STORE_S* store, X509_CRL_S* crl,
                                                                      int32_t copyMode, int32_t* error);
/* Chains (end entity first, up to but not including the CA whose key hash is hash) of the local certificates,
 * one per local certificate at most: a chain list (free with SEC_PKI_freeCertChainList) or null ((67, 3018) no
 * such CA, (49, 3015) no chain). hashAlgorithm must be 41 (SHA-1). */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_GetChain_to_Node_Hash(SEC_PKI_CA_STORE_S* store, SEC_PKI_LOCAL_STORE_S* local,
                                                           const uint8_t* hash, uint32_t hashAlgorithm);
/* Chains of the local certificates to the CA named name: up to that CA when it is stored, or including a stored
 * CA that name issued; a one-certificate chain for a local certificate name issued directly. Null (69, 3015). */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_GetChain_to_Node_Name(SEC_PKI_CA_STORE_S* store, SEC_PKI_LOCAL_STORE_S* local,
                                                           SEC_NAME_S* name);
/* The first local certificate (the default, else the first of the list) and *cursor the list node to continue
 * from (null when the default was returned); null when the store holds none. */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_get_first_endentity(SEC_PKI_LOCAL_STORE_S* local,
                                                                        SEC_ListNode_S** cursor);
/* Adds a copy of cert at the head (2) or tail (3) of *list (created when null): 0, or -1 with (118, 4022) copy,
 * (118, 3013) append (the copy is freed; a list created here is freed too). */
TAMSEC_MOVRA_API int32_t SEC_PKI_dup_add_cert(X509_CERT_S* cert, SEC_List_S** list, int32_t position);
/* A new list for the CAs loaded with a CA-request flag, in map order: type 1 SEC_PKI_DATA_BUF_S of the 20-byte
 * key hashes, type 2 SEC_NAME_S copies of the subject names (X509_freeName), other types X509_CERT_S copies; null
 * with (51, 52 or 53 by type; 3021) none, or 1001, 3019, 4022. */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_GetCA_Info_ByID(SEC_PKI_CA_STORE_S* store, uint32_t type);
/* 0 and the CA request list of the context's trusted CAs: type 1 SEC_PKI_DATA_BUF_S of the 20-byte key hashes,
 * type 2 SEC_PKI_DATA_BUF_S of the DER subject names (free each with SEC_PKI_freeDataBuf), type 3 X509_CERT_S
 * copies (X509_freeCert); then the list record. -1 with (60, 3001), or the reasons of the build (51..53, 62). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetCACertReq(SEC_PKI_CTX_S* ctx, uint32_t type, SEC_List_S** list);
/* The same for the object's context: (61, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetCtxCACertReq(SEC_PKI_OBJ_S* obj, uint32_t type, SEC_List_S** list);
/* 0 and the chains of the object's local certificates to the CA with this SHA-1 (41) key hash of 20 bytes; -1
 * with (72, 3001) or (72, 3026). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAllCertChainByCAPubKeyHash(SEC_PKI_OBJ_S* obj, uint32_t hashAlgorithm,
                                                                  const uint8_t* hash, uint32_t hashLength,
                                                                  SEC_List_S** chains);
/* 0 and the chains of the object's local certificates to the CA with this DER subject name; -1 with (73, 3001),
 * (73, 3024) the name does not decode, (73, 3026). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAllCertChainByCASubName(SEC_PKI_OBJ_S* obj, const uint8_t* name,
                                                               uint32_t nameLength, SEC_List_S** chains);
/* Frees every chain of a chain list with its certificates, then the list; null is only logged. */
TAMSEC_MOVRA_API void SEC_PKI_freeCertChainList(SEC_List_S* chains);
/* The same without clearing the error ring. */
TAMSEC_MOVRA_API void SEC_PKI_freeCertChainList_int(SEC_List_S* chains);
/* Frees the data (when present) and the record. WARNING: buffer must not be null. */
TAMSEC_MOVRA_API void SEC_PKI_freeDataBuf_int(SEC_PKI_DATA_BUF_S* buffer);

/* ---- Peer certificate cache -------------------------------------------------------------------------------- */

/* Adds a copy of cert to *cache (created when null) as its most recent entry, or moves the entry with the same
 * SHA-1 fingerprint there; the oldest entry goes when more than capacity remain. 0, or -1 with (123, 1001),
 * (123, 4017), (123, 3013). Takes no lock: the caller holds SEC_PKI_LOCK_PEER_CACHE for writing. */
TAMSEC_MOVRA_API int32_t SEC_PKI_add_peer_cert(SEC_List_S** cache, X509_CERT_S* cert, int32_t capacity);
/* Frees an entry with its certificate copy and fingerprint; null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_free_peer_cert(void* entry);
/* 0 and a copy of the cached certificate with this SHA-1 (41) fingerprint (X509_freeCert); -1 with (124, 3001),
 * (124, 4022), (124, 3035) not cached. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetCtxPeerCertByHash(SEC_PKI_OBJ_S* obj, uint32_t hashAlgorithm,
                                                         const uint8_t* hash, uint32_t hashLength,
                                                         X509_CERT_S** cert);
/* 0 and the capacity (10 for a new context), or -1 with (125, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetPeerCacheSize(SEC_PKI_CTX_S* ctx, int32_t* size);
/* Sets the capacity (0 or more; 0 empties the cache and validation adds nothing), dropping the oldest entries
 * beyond it: 0, or -1 with (126, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxResizePeerCache(SEC_PKI_CTX_S* ctx, int32_t size);
/* 0 and a new list of copies of the cached certificates, oldest first (freed as SEC_PKI_ctxGetAllTrustCA's); -1
 * with (134, 3001), (134, 3037) nothing cached yet, or (136, reason) of the copy. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetAllPeerCerts(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates);
/* The same for the object's context: (135, 3001), (135, 3037). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAllCtxPeerCerts(SEC_PKI_OBJ_S* obj, SEC_List_S** certificates);

#ifdef __cplusplus
}
#endif

#endif
